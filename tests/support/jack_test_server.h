// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace quellwyn::testing {

// A private jackd with its dummy driver, as a user runs one without a sound card. Its name is
// the build's (QUELLWYN_TEST_JACK_SERVER), put into JACK_DEFAULT_SERVER for every client of the
// test process and the tools it starts: one name for every run of the build, since a jackd that
// died without cleaning up keeps its slot in the machine's registry of eight servers until a
// server of its name starts. The tests that start one never run side by side (the CTest lock
// "jack"): every server of a user shares one metadata database in /dev/shm, which a server that
// ends deletes under the others.
class JackTestServer {
 public:
  JackTestServer() {
    setenv("JACK_DEFAULT_SERVER", QUELLWYN_TEST_JACK_SERVER, 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  }
  ~JackTestServer() {
    Thaw();
    Stop();
    // A server that ends under its clients leaves their semaphores behind.
    QDir shm("/dev/shm");
    for (const QString& name :
         shm.entryList({QStringLiteral("jack_sem.*_%1_*").arg(Name())}, QDir::Files))
      shm.remove(name);
  }
  JackTestServer(const JackTestServer&) = delete;
  JackTestServer& operator=(const JackTestServer&) = delete;

  // What this machine lacks to run the tests' servers and their other clients; empty when
  // nothing.
  static std::string Missing() {
    for (const char* tool : {"jackd", "jack_lsp"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) return std::string(tool);
    }
    if (QProcess::execute("/usr/bin/python3", {"-c", "import jack"}) != 0)
      return "python3-jack-client";
    return {};
  }

  static QString Name() { return QStringLiteral(QUELLWYN_TEST_JACK_SERVER); }

  // Starts it and waits until it answers. Realtime where allowed, as on a desktop: a client
  // that misses a cycle loses its MIDI. Fails when a server of its name already answers (one
  // left by a test run that crashed): the tests would talk to that one.
  bool Start(int rate = 48000, int period = 256) {
    if (Answers()) return false;
    process_.start("jackd", {"--realtime", "--name", Name(), "-d", "dummy", "-r",
                             QString::number(rate), "-p", QString::number(period)});
    if (!process_.waitForStarted()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Answers()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (process_.state() == QProcess::NotRunning) return false;
      QThread::msleep(20);
    }
    return true;
  }

  // Asked to end, as a user ends it: a killed jackd leaves its name in the machine's registry of
  // servers, which holds only a few.
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished();
  }

  // Asked to end without waiting for it, so that its clients act while it ends; WaitEnded()
  // then waits.
  void Terminate() { process_.terminate(); }
  bool WaitEnded() { return process_.waitForFinished(10000); }

  // Ended as a crash ends it, its socket and shared memory left behind; the next server of its
  // name clears them.
  void Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
  }

  // Stops answering, as a stopped or hung server does, and answers again.
  bool Freeze() {
    frozen_ = kill(pid(), SIGSTOP) == 0;
    return frozen_;
  }
  void Thaw() {
    if (frozen_) kill(pid(), SIGCONT);
    frozen_ = false;
  }

  // For a server stopped under our clients: one of them closed while the ending jackd still
  // writes to it kills jackd with SIGPIPE, before it has freed its shared memory or its place in
  // the registry of servers.
  bool EndedCleanly() const {
    return process_.state() == QProcess::NotRunning &&
           process_.exitStatus() == QProcess::NormalExit;
  }

  // Whether jack_lsp gets an answer from it.
  static bool Answers() { return Ports().has_value(); }

  // jack_lsp's listing with `options` ("-c" adds the connections); none when it got no answer.
  static std::optional<QString> Ports(const QStringList& options = {}) {
    QProcess lsp;
    lsp.start("jack_lsp", options);
    if (!lsp.waitForFinished() || lsp.exitStatus() != QProcess::NormalExit || lsp.exitCode() != 0)
      return {};
    return QString::fromUtf8(lsp.readAllStandardOutput());
  }

  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
  bool running() const { return process_.state() != QProcess::NotRunning; }

 private:
  QProcess process_;
  bool frozen_ = false;
};

}  // namespace quellwyn::testing
