// SPDX-License-Identifier: GPL-3.0-or-later
// Our JACK client against a private jackd with the dummy driver: what it renders arrives on its
// ports, which are connected to the playback ports; and a server that is missing, frozen, ended
// under it or running at another rate. The sound is recorded by a client in another process, as a
// user's recorder or patchbay would take it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_source.h"
#include "audio/audio_stream.h"
#include "audio/jack_backend.h"
#include "audio/jack_clients.h"
#include "support/jack_test_server.h"

namespace quellwyn::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A tone on each side, apart, so that a pair swapped or mixed shows.
constexpr double kLeftHz = 440.0;
constexpr double kRightHz = 660.0;
constexpr float kLevel = 0.5f;
constexpr int kPeriod = 128;

template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QThread::msleep(20);
  }
  return true;
}

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The program's mixer, as the backend sees it: a tone on each side, and what it was told.
class ToneClient final : public AudioClient {
 public:
  bool render(float* left, float* right, int frames) noexcept override {
    if (stallOnce.exchange(false)) QThread::msleep(50);
    for (int i = 0; i < frames; ++i, ++frame_) {
      const double t = static_cast<double>(frame_) / AudioMixer::kSampleRate;
      left[i] = kLevel * static_cast<float>(std::sin(2 * std::numbers::pi * kLeftHz * t));
      right[i] = kLevel * static_cast<float>(std::sin(2 * std::numbers::pi * kRightHz * t));
    }
    renders.fetch_add(1);
    return false;
  }
  void lost(const std::string& reason) noexcept override {
    std::lock_guard lock(mutex_);
    reasons_.push_back(reason);
    losses.fetch_add(1);
  }
  std::vector<std::string> reasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
  }

  std::atomic<int> renders{0};
  std::atomic<int> losses{0};
  // The next render overruns its cycle, as a render held up by the machine would.
  std::atomic<bool> stallOnce{false};

 private:
  std::int64_t frame_ = 0;
  std::mutex mutex_;
  std::vector<std::string> reasons_;
};

// A 16-bit stereo WAV as the recorder writes it.
struct Recording {
  int rate = 0;
  std::vector<float> left, right;
};

Recording ReadWav(const QString& path) {
  QFile file(path);
  Recording r;
  if (!file.open(QIODevice::ReadOnly)) return r;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 44 || !bytes.startsWith("RIFF")) return r;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  r.rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
  for (qsizetype at = 44; at + 4 <= bytes.size(); at += 4) {
    r.left.push_back(static_cast<std::int16_t>(b[at] | b[at + 1] << 8) / 32768.0f);
    r.right.push_back(static_cast<std::int16_t>(b[at + 2] | b[at + 3] << 8) / 32768.0f);
  }
  return r;
}

// Counted from the first rising zero crossing to the last.
double Frequency(const std::vector<float>& samples, int rate) {
  std::size_t first = 0, last = 0;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

float Peak(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// The ports `port` is connected to, as jack_lsp -c lists them: each port at the start of a line,
// its connections indented under it.
std::set<QString> ConnectionsOf(const QString& port) {
  std::set<QString> to;
  const auto listing = testing::JackTestServer::Ports({"-c"});
  if (!listing) return to;
  bool under = false;
  for (const QString& line : listing->split('\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith(' ')) {
      under = line == port;
    } else if (under) {
      to.insert(line.trimmed());
    }
  }
  return to;
}

bool PortsOfOursListed() {
  const auto listing = testing::JackTestServer::Ports();
  return listing && listing->contains(QStringLiteral("%1:").arg(JackBackend::kClientName));
}

// JACK's metadata of a client or port ("--client" or "--port"), as a patchbay reads it.
QString PrettyName(const char* kind, const QString& subject) {
  QProcess property;
  property.start("jack_property", {"-l", kind, subject,
                                   QStringLiteral("http://jackaudio.org/metadata/pretty-name")});
  property.waitForFinished();
  return QString::fromUtf8(property.readAllStandardOutput()).trimmed();
}

// A client in another process that records two output ports into a WAV.
class Recorder {
 public:
  bool Start(const QString& path, const QString& left, const QString& right) {
    path_ = path;
    process_.start("/usr/bin/python3", {QUELLWYN_JACK_RECORDER_SCRIPT, path, left, right});
    if (!process_.waitForStarted()) return false;
    return WaitFor([&] {
      process_.waitForReadyRead(20);
      return process_.peek(64).startsWith("ready");
    });
  }
  // Stops it and reads what it wrote.
  Recording Stop() {
    process_.terminate();
    process_.waitForFinished();
    return ReadWav(path_);
  }
  double Seconds() const {
    return static_cast<double>(QFile(path_).size() - 44) / (4.0 * AudioMixer::kSampleRate);
  }

 private:
  QProcess process_;
  QString path_;
};

struct JackBackendTest : ::testing::Test {
  testing::JackTestServer jackd;
  QTemporaryDir folder;
  ToneClient tone;

  void SetUp() override {
    if (const std::string missing = testing::JackTestServer::Missing(); !missing.empty())
      GTEST_SKIP() << missing << " is not installed";
    ASSERT_TRUE(folder.isValid());
  }

  void StartServer(int rate = AudioMixer::kSampleRate) {
    ASSERT_TRUE(jackd.Start(rate, kPeriod)) << "jackd did not start at " << rate << " Hz";
  }

  // A killed server's socket and shared memory are cleared by the next server of its name.
  void ClearAfterKill() {
    ASSERT_TRUE(jackd.Start());
    jackd.Stop();
  }

  static QString SocketPath() {
    return QStringLiteral("/dev/shm/jack_%1_%2_0")
        .arg(testing::JackTestServer::Name())
        .arg(geteuid());
  }

  void ExpectPlaysTheTones() {
    Recorder recorder;
    const QString ours = QString::fromLatin1(JackBackend::kClientName);
    ASSERT_TRUE(recorder.Start(folder.filePath("tones.wav"), ours + ":" + JackBackend::kLeftPort,
                               ours + ":" + JackBackend::kRightPort))
        << "the recorder did not start";
    ASSERT_TRUE(WaitFor([&] { return recorder.Seconds() >= 0.5; })) << "nothing was recorded";
    const Recording heard = recorder.Stop();
    EXPECT_EQ(heard.rate, AudioMixer::kSampleRate);
    EXPECT_NEAR(Frequency(heard.left, heard.rate), kLeftHz, kLeftHz / 200) << "on the left";
    EXPECT_NEAR(Frequency(heard.right, heard.rate), kRightHz, kRightHz / 200) << "on the right";
    EXPECT_NEAR(Peak(heard.left), kLevel, 0.01f);
    EXPECT_NEAR(Peak(heard.right), kLevel, 0.01f);
  }
};

TEST_F(JackBackendTest, PlaysIntoItsPortsConnectedToThePlaybackPorts) {
  StartServer();
  JackBackend backend;
  ASSERT_TRUE(backend.open(tone));
  std::fprintf(stderr, "description: %s\n", backend.description().c_str());
  EXPECT_EQ(backend.name(), "jack");
  EXPECT_TRUE(QRegularExpression(R"(^JACK \d+\.\d+\.\d+, 128 frames, 2\.7 ms$)")
                  .match(QString::fromStdString(backend.description()))
                  .hasMatch())
      << backend.description();
  EXPECT_EQ(backend.periodFrames(), kPeriod);
  EXPECT_FALSE(backend.setPeriodFrames(2 * kPeriod)) << "the server's period is its user's";

  const QString ours = QString::fromLatin1(JackBackend::kClientName);
  EXPECT_EQ(ConnectionsOf(ours + ":left"), std::set<QString>{"system:playback_1"});
  EXPECT_EQ(ConnectionsOf(ours + ":right"), std::set<QString>{"system:playback_2"});
  EXPECT_EQ(PrettyName("--client", ours), "电子琴");
  EXPECT_EQ(PrettyName("--port", ours + ":left"), "左声道");
  EXPECT_EQ(PrettyName("--port", ours + ":right"), "右声道");
  ExpectPlaysTheTones();

  backend.close();
  EXPECT_FALSE(PortsOfOursListed()) << "the client outlived close()";
  const int rendered = tone.renders.load();
  QThread::msleep(100);
  EXPECT_EQ(tone.renders.load(), rendered) << "rendered after close()";
  EXPECT_EQ(tone.losses.load(), 0);
  EXPECT_TRUE(backend.probe()) << "the server still answers";
}

TEST_F(JackBackendTest, CountsTheServersXruns) {
  StartServer();
  JackBackend backend;
  ASSERT_TRUE(backend.open(tone));
  ASSERT_TRUE(WaitFor([&] { return tone.renders.load() > 10; }));
  const int before = backend.dropouts();
  tone.stallOnce = true;
  EXPECT_TRUE(WaitFor([&] { return backend.dropouts() > before; }, 5s))
      << "a render 50 ms long in a 2.7 ms cycle was not counted";
}

// Nothing to answer: the open and the probe fail without waiting for a limit, and say the server
// is missing rather than slow.
TEST_F(JackBackendTest, WithoutAServerFailsAtOnce) {
  struct Case {
    const char* what;
    std::function<void(JackBackendTest&)> arrange;
  };
  const std::vector<Case> cases = {
      {"no server ever ran", [](JackBackendTest&) {}},
      {"a killed server left its socket",
       [](JackBackendTest& t) {
         t.StartServer();
         t.jackd.Kill();
         ASSERT_TRUE(QFile::exists(SocketPath())) << "the killed server took its socket along";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*this);
    JackBackend backend;
    const auto start = Clock::now();
    EXPECT_FALSE(backend.open(tone));
    const auto took = Since(start);
    EXPECT_FALSE(backend.timedOut());
    EXPECT_LT(took, JackBackend::kAnswerLimit) << "the open waited for a server that is not there";
    std::fprintf(stderr, "open with %s: failed in %lld ms\n", c.what,
                 static_cast<long long>(took.count()));
    EXPECT_FALSE(backend.probe());
    EXPECT_FALSE(backend.timedOut());
    if (QFile::exists(SocketPath())) ClearAfterKill();
  }
  EXPECT_EQ(tone.renders.load(), 0);
}

TEST_F(JackBackendTest, AFrozenServerIsGivenUpOnAndPlaysOnceItAnswers) {
  StartServer();
  ASSERT_TRUE(jackd.Freeze());
  JackBackend backend;
  auto start = Clock::now();
  EXPECT_FALSE(backend.open(tone));
  const auto took = Since(start);
  EXPECT_TRUE(backend.timedOut());
  EXPECT_GE(took, JackBackend::kAnswerLimit);
  EXPECT_LT(took, JackBackend::kAnswerLimit + 1s);
  std::fprintf(stderr, "open with the server frozen: gave up after %lld ms\n",
               static_cast<long long>(took.count()));

  // The open given up on still waits in libjack: asking again only says so.
  start = Clock::now();
  EXPECT_FALSE(backend.probe());
  EXPECT_TRUE(backend.timedOut());
  EXPECT_LT(Since(start), JackBackend::kAnswerLimit);

  jackd.Thaw();
  // The open given up on finishes, and closes the client it opened.
  EXPECT_TRUE(WaitFor([&] { return backend.open(tone); })) << "no open once the server answered";
  EXPECT_TRUE(WaitFor([&] { return tone.renders.load() > 0; }));
  EXPECT_EQ(ConnectionsOf(QStringLiteral("%1:left").arg(JackBackend::kClientName)).size(), 1u)
      << "the client given up on is still there beside the new one";
}

TEST_F(JackBackendTest, ClosesWithinItsLimitWhileTheServerIsFrozen) {
  StartServer();
  JackBackend backend;
  ASSERT_TRUE(backend.open(tone));
  ASSERT_TRUE(WaitFor([&] { return tone.renders.load() > 0; }));
  ASSERT_TRUE(jackd.Freeze());
  const auto start = Clock::now();
  backend.close();
  const auto took = Since(start);
  EXPECT_LT(took, JackBackend::kCloseLimit + 1s);
  std::fprintf(stderr, "close with the server frozen: returned after %lld ms\n",
               static_cast<long long>(took.count()));
  const int rendered = tone.renders.load();
  jackd.Thaw();
  // The close left behind finishes once the server answers, and nothing more is rendered.
  EXPECT_TRUE(WaitFor([] { return !PortsOfOursListed(); }));
  EXPECT_EQ(tone.renders.load(), rendered);
  EXPECT_EQ(tone.losses.load(), 0);
}

// The server ends under a running stream: the loss is told once; the client is closed as the
// stream closes it on a loss, and the next server is played through.
TEST_F(JackBackendTest, AServerThatEndsIsReportedLostOnce) {
  struct Case {
    const char* what;
    void (testing::JackTestServer::*end)();
  };
  for (const Case& c : {Case{"stopped by its user", &testing::JackTestServer::Stop},
                        Case{"killed", &testing::JackTestServer::Kill}}) {
    SCOPED_TRACE(c.what);
    ToneClient client;
    StartServer();
    JackBackend backend;
    ASSERT_TRUE(backend.open(client));
    ASSERT_TRUE(WaitFor([&] { return client.renders.load() > 0; }));
    (jackd.*c.end)();
    EXPECT_TRUE(WaitFor([&] { return client.losses.load() > 0; }, 5s)) << "no loss was told";
    QThread::msleep(300);
    EXPECT_EQ(client.losses.load(), 1);
    ASSERT_FALSE(client.reasons().empty());
    EXPECT_FALSE(client.reasons().front().empty());
    std::fprintf(stderr, "server %s: lost (%s)\n", c.what, client.reasons().front().c_str());
    backend.close();
    if (c.end == &testing::JackTestServer::Stop) {
      EXPECT_TRUE(jackd.EndedCleanly()) << "jackd did not end cleanly";
    }

    StartServer();
    const int before = client.renders.load();
    // The ended server's client is let go a moment later, and holds the next open back until
    // then.
    EXPECT_TRUE(WaitFor([&] { return backend.open(client); })) << "the next server was not opened";
    EXPECT_TRUE(WaitFor([&] { return client.renders.load() > before; }));
    backend.close();
    EXPECT_EQ(client.losses.load(), 1);
    jackd.Stop();
  }
}

// The stream closes its client as soon as it hears of the loss, while jackd is still ending; it
// opens the next server by itself.
TEST_F(JackBackendTest, TheStreamOutlivesItsServerWhichEndsCleanly) {
  struct Source final : AudioSource {
    std::atomic<int> renders{0};
    void render(float*, float*, int) noexcept override { renders.fetch_add(1); }
  } source;
  StartServer();
  AudioStream stream({[] { return std::make_unique<JackBackend>(); }},
                     {.retryInterval = 200ms, .openWait = 1500ms});
  ASSERT_TRUE(stream.attach(&source));
  EXPECT_EQ(stream.driverName(), "jack");
  ASSERT_TRUE(WaitFor([&] { return source.renders.load() > 0; }));

  jackd.Terminate();
  ASSERT_TRUE(jackd.WaitEnded());
  EXPECT_TRUE(jackd.EndedCleanly()) << "jackd did not end cleanly";
  EXPECT_TRUE(WaitFor([&] { return !stream.isOpen(); })) << "the loss was not heard";
  StartServer();
  EXPECT_TRUE(WaitFor([&] { return stream.isOpen(); })) << "the next server was not opened";
  const int before = source.renders.load();
  EXPECT_TRUE(WaitFor([&] { return source.renders.load() > before; }));
  stream.detach(&source);
  stream.close();
}

TEST_F(JackBackendTest, RefusesAServerAtAnotherRateSayingSoOnce) {
  StartServer(44100);
  JackBackend backend;
  ::testing::internal::CaptureStderr();
  const bool opened = backend.open(tone);
  const bool again = backend.open(tone);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(again);
  EXPECT_FALSE(backend.timedOut());
  EXPECT_FALSE(backend.probe()) << "a server the piano cannot play through would call it back";
  EXPECT_FALSE(backend.timedOut());
  EXPECT_EQ(said,
            "audio: the JACK server runs at 44100 Hz, the piano only at 48000 Hz: not used\n");
  EXPECT_FALSE(PortsOfOursListed());
  EXPECT_EQ(tone.renders.load(), 0);
}

// libjack frees every client of the process when one is opened after the server ended; one of a
// server that ended (as the MIDI keyboards' are for a moment) holds our open back until it is
// closed.
TEST_F(JackBackendTest, WaitsForAClientOfAnEndedServerToClose) {
  StartServer();
  jack_client_t* other = OpenJackClient("quellwyn-other", nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  jackd.Stop();
  ASSERT_TRUE(WaitFor([] { return JackClientOfAnEndedServerOpen(); })) << "the end was not heard";
  StartServer();
  JackBackend backend;
  EXPECT_FALSE(backend.open(tone));
  EXPECT_FALSE(backend.timedOut());
  EXPECT_FALSE(backend.probe());
  EXPECT_STREQ(jack_get_client_name(other), "quellwyn-other") << "the other client was freed";
  CloseJackClient(other);
  EXPECT_FALSE(JackClientOfAnEndedServerOpen());
  EXPECT_TRUE(backend.open(tone));
  EXPECT_TRUE(WaitFor([&] { return tone.renders.load() > 0; }));
}

// The stream asks every two seconds while it plays through a fallback: each probe's client and
// its shared memory go with it.
TEST_F(JackBackendTest, ProbingLeavesNothingBehind) {
  StartServer();
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto mappings = [] {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) ? maps.readAll().count('\n') : -1;
  };
  JackBackend backend;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(backend.probe());  // libjack's own first allocations
  const auto filesBefore = openFiles();
  const auto mappingsBefore = mappings();
  constexpr int kProbes = 30;
  for (int i = 0; i < kProbes; ++i) ASSERT_TRUE(backend.probe());
  EXPECT_EQ(openFiles(), filesBefore) << "each client left open holds its sockets";
  // A client left open keeps its shared memory mapped, several mappings per probe; the allocator
  // may take a new region now and then (under AddressSanitizer, one in 30 probes).
  EXPECT_LT(mappings() - mappingsBefore, kProbes / 3);
}

}  // namespace
}  // namespace quellwyn::audio
