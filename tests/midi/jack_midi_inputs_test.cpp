// JACK keyboards through a private jackd (dummy driver, a server name of its own) and a keyboard
// in another process, as a user has them: the process under test holds no JACK client but ours.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "midi/jack_midi_inputs.h"

namespace quellwyn::midi {
namespace {

using namespace std::chrono_literals;

constexpr auto kLookEvery = 50ms;
const std::string kKeys = "jack:test-keyboard:keys";

// Polls `done` every 20 ms for up to `limit`.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QThread::msleep(20);
  }
  return true;
}

// What a receiver heard, from JACK's thread.
struct Heard {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
  MidiBytesReceiver receiver() {
    return [this](const std::uint8_t* data, std::size_t size) {
      std::lock_guard lock(mutex);
      bytes.insert(bytes.end(), data, data + size);
    };
  }
  bool holds(const std::vector<std::uint8_t>& message) {
    std::lock_guard lock(mutex);
    return std::search(bytes.begin(), bytes.end(), message.begin(), message.end()) != bytes.end();
  }
};

struct JackMidiInputsTest : ::testing::Test {
  QProcess jackd;
  QProcess keyboard;

  void SetUp() override {
    if (QStandardPaths::findExecutable("jackd").isEmpty() ||
        QStandardPaths::findExecutable("jack_lsp").isEmpty())
      GTEST_SKIP() << "jackd is not installed";
    if (QProcess::execute("/usr/bin/python3", {"-c", "import jack"}) != 0)
      GTEST_SKIP() << "python3-jack-client is not installed";
    const std::string server =
        "quellwyn-test-" + std::to_string(QCoreApplication::applicationPid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    StartServer();
  }

  void TearDown() override {
    keyboard.kill();
    keyboard.waitForFinished();
    StopServer();
    // A server that ends under its clients leaves their semaphores behind.
    QDir shm("/dev/shm");
    for (const QString& name : shm.entryList(
             {"jack_sem.*_" + qEnvironmentVariable("JACK_DEFAULT_SERVER") + "_*"}, QDir::Files))
      shm.remove(name);
  }

  // Asked to end, as a user ends it: a killed jackd leaves its name in the machine's registry of
  // servers, which holds only a few.
  void StopServer() {
    if (jackd.state() == QProcess::NotRunning) return;
    jackd.terminate();
    if (!jackd.waitForFinished(10000)) jackd.kill();
    jackd.waitForFinished();
  }

  // Realtime where allowed, as on a desktop: a client that misses a cycle loses its MIDI.
  void StartServer() {
    jackd.start("jackd", {"--realtime", "--name", qEnvironmentVariable("JACK_DEFAULT_SERVER"), "-d",
                          "dummy", "-r", "48000", "-p", "256"});
    ASSERT_TRUE(jackd.waitForStarted());
    ASSERT_TRUE(WaitFor([] {
      QProcess lsp;
      lsp.start("jack_lsp", {});
      return lsp.waitForFinished() && lsp.exitStatus() == QProcess::NormalExit &&
             lsp.exitCode() == 0;
    })) << "jackd did not start";
  }

  void PlugInKeyboard() {
    keyboard.kill();  // one left from a server that went away
    keyboard.waitForFinished();
    keyboard.start("/usr/bin/python3", {QUELLWYN_JACK_KEYBOARD_SCRIPT, "test-keyboard"});
    ASSERT_TRUE(keyboard.waitForStarted());
    ASSERT_TRUE(WaitFor([&] {
      keyboard.waitForReadyRead(20);
      return keyboard.peek(64).startsWith("ready");
    })) << "the keyboard did not start";
  }

  static bool Lists(JackMidiInputs& inputs, const std::string& id) {
    const auto ports = inputs.List();
    return std::any_of(ports.begin(), ports.end(),
                       [&](const MidiInputPort& p) { return p.id == id; });
  }

  // Plays middle C until it is heard: a cycle missed on a busy machine drops its MIDI.
  void ExpectHeard(Heard& heard) {
    EXPECT_TRUE(WaitFor([&] {
      keyboard.write("90 3c 64\n");
      keyboard.waitForBytesWritten();
      QThread::msleep(80);
      return heard.holds({0x90, 0x3c, 0x64});
    })) << "middle C was not heard";
  }
};

TEST_F(JackMidiInputsTest, ListsTheKeyboardAsHardwareAndHearsIt) {
  JackMidiInputs inputs(kLookEvery);
  PlugInKeyboard();
  ASSERT_TRUE(WaitFor([&] { return Lists(inputs, kKeys); }));
  const auto ports = inputs.List();
  const auto keys =
      std::find_if(ports.begin(), ports.end(), [](const auto& p) { return p.id == kKeys; });
  EXPECT_EQ(keys->name, "test-keyboard:keys");
  EXPECT_EQ(keys->api, MidiInputPort::Api::kJack);
  EXPECT_TRUE(keys->hardware);
  EXPECT_TRUE(std::none_of(ports.begin(), ports.end(), [](const auto& p) {
    return p.name.starts_with("Quellwyn");
  })) << "our own ports are not sources";

  Heard heard;
  ASSERT_TRUE(inputs.Connect(*keys, heard.receiver()));
  ExpectHeard(heard);

  inputs.Disconnect(kKeys);
  EXPECT_FALSE(inputs.Connect({"jack:nobody:keys", "nobody:keys", MidiInputPort::Api::kJack, true},
                              heard.receiver()));
}

// The server goes away with a keyboard listened to, and the watcher looks again before the
// keyboard is dropped: nothing of ours may be freed under us, and a new server is found.
TEST_F(JackMidiInputsTest, OutlivesItsServerAndFindsTheNextOne) {
  JackMidiInputs inputs(kLookEvery);
  PlugInKeyboard();
  ASSERT_TRUE(WaitFor([&] { return Lists(inputs, kKeys); }));
  Heard before;
  ASSERT_TRUE(inputs.Connect(inputs.List().back(), before.receiver()));

  StopServer();
  QThread::msleep(10 * kLookEvery.count());  // the watcher's looks, with the listener still open
  EXPECT_TRUE(inputs.List().empty());
  inputs.Disconnect(kKeys);
  EXPECT_FALSE(inputs.Connect({kKeys, "test-keyboard:keys", MidiInputPort::Api::kJack, true},
                              before.receiver()));

  StartServer();
  PlugInKeyboard();
  ASSERT_TRUE(WaitFor([&] { return Lists(inputs, kKeys); }))
      << "the new server's keyboard was not found";
  Heard after;
  ASSERT_TRUE(inputs.Connect(inputs.List().back(), after.receiver()));
  ExpectHeard(after);
}

TEST_F(JackMidiInputsTest, ClosesWhileItsServerIsGone) {
  auto inputs = std::make_unique<JackMidiInputs>(kLookEvery);
  PlugInKeyboard();
  ASSERT_TRUE(WaitFor([&] { return Lists(*inputs, kKeys); }));
  Heard heard;
  ASSERT_TRUE(inputs->Connect(inputs->List().back(), heard.receiver()));
  StopServer();
  QThread::msleep(10 * kLookEvery.count());
  inputs.reset();  // closes the listener the dead server left
}

}  // namespace
}  // namespace quellwyn::midi
