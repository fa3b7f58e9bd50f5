// SPDX-License-Identifier: GPL-3.0-or-later
// JACK keyboards through a private jackd (dummy driver, a server name of its own) and a keyboard
// in another process, as a user has them: the process under test holds no JACK client but ours,
// the keyboards' and, in one test, the sound stream's.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "audio/jack_backend.h"
#include "midi/jack_midi_inputs.h"
#include "support/jack_test_server.h"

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

// What a receiver heard, from JACK's thread, call by call.
struct Heard {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
  std::vector<std::vector<std::uint8_t>> calls;
  MidiBytesReceiver receiver() {
    return [this](const std::uint8_t* data, std::size_t size) {
      std::lock_guard lock(mutex);
      bytes.insert(bytes.end(), data, data + size);
      calls.emplace_back(data, data + size);
    };
  }
  bool heardInOneCall(const std::vector<std::uint8_t>& messages) {
    std::lock_guard lock(mutex);
    return std::find(calls.begin(), calls.end(), messages) != calls.end();
  }
  bool holds(const std::vector<std::uint8_t>& message) {
    std::lock_guard lock(mutex);
    return std::search(bytes.begin(), bytes.end(), message.begin(), message.end()) != bytes.end();
  }
};

struct JackMidiInputsTest : ::testing::Test {
  testing::JackTestServer jackd;
  QProcess keyboard;

  void SetUp() override {
    if (const std::string missing = testing::JackTestServer::Missing(); !missing.empty())
      GTEST_SKIP() << missing << " is not installed";
    StartServer();
  }

  void TearDown() override {
    Thaw();
    keyboard.kill();
    keyboard.waitForFinished();
    StopServer();
  }

  void StopServer() { jackd.Stop(); }
  void ExpectEndedCleanly() { EXPECT_TRUE(jackd.EndedCleanly()) << "jackd did not end cleanly"; }
  void Freeze() { ASSERT_TRUE(jackd.Freeze()); }
  void Thaw() { jackd.Thaw(); }
  void StartServer() { ASSERT_TRUE(jackd.Start()) << "jackd did not start"; }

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

  // Plugs the keyboard in and listens to it once it is listed.
  void PlugInAndListen(JackMidiInputs& inputs, Heard& heard) {
    PlugInKeyboard();
    ASSERT_TRUE(WaitFor([&] { return Lists(inputs, kKeys); }));
    ASSERT_TRUE(inputs.Connect(inputs.List().back(), heard.receiver()));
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

// A chord struck in one cycle reaches the receiver in one call, so the interface is woken once
// for it rather than once per note.
TEST_F(JackMidiInputsTest, HandsOverACyclesMessagesTogether) {
  JackMidiInputs inputs(kLookEvery);
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(PlugInAndListen(inputs, heard));
  const std::vector<std::uint8_t> chord = {0x90, 0x3c, 0x64, 0x90, 0x40, 0x64, 0x90, 0x43, 0x64};
  EXPECT_TRUE(WaitFor([&] {
    keyboard.write("90 3c 64; 90 40 64; 90 43 64\n");
    keyboard.waitForBytesWritten();
    QThread::msleep(80);
    return heard.heardInOneCall(chord);
  })) << "the chord was not heard in one call";
}

// The server goes away with a keyboard listened to, and the watcher looks again before the
// keyboard is dropped: nothing of ours may be freed under us, and a new server is found.
TEST_F(JackMidiInputsTest, OutlivesItsServerAndFindsTheNextOne) {
  JackMidiInputs inputs(kLookEvery);
  Heard before;
  ASSERT_NO_FATAL_FAILURE(PlugInAndListen(inputs, before));
  ExpectHeard(before);  // the listener's client is open

  StopServer();
  ExpectEndedCleanly();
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

// What the sound stream's JACK client renders for, and whether it heard its server end.
struct Stream final : audio::AudioClient {
  std::atomic<int> renders{0};
  std::atomic<int> losses{0};
  bool render(float* left, float* right, int frames) noexcept override {
    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    renders.fetch_add(1);
    return false;
  }
  void lost(const std::string&) noexcept override { losses.fetch_add(1); }
};

// The program holds the keyboards' clients and the sound stream's in one process. The server
// ends under both: the stream's client is closed at once, as the stream does on a loss, while the
// keyboards' stay a look longer; neither side's next open may free the other's clients, and both
// find the next server.
TEST_F(JackMidiInputsTest, OutlivesItsServerBesideTheSoundStream) {
  JackMidiInputs inputs(kLookEvery);
  Heard before;
  ASSERT_NO_FATAL_FAILURE(PlugInAndListen(inputs, before));
  ExpectHeard(before);
  Stream stream;
  audio::JackBackend sound;
  ASSERT_TRUE(sound.open(stream));
  ASSERT_TRUE(WaitFor([&] { return stream.renders.load() > 0; }));

  StopServer();
  ExpectEndedCleanly();
  ASSERT_TRUE(WaitFor([&] { return stream.losses.load() == 1; })) << "the stream heard no end";
  sound.close();
  StartServer();
  // The stream tries again every two seconds; the keyboards' clients of the old server hold it
  // back until they are closed.
  ASSERT_TRUE(WaitFor([&] { return sound.open(stream); })) << "the stream found no next server";
  const int rendered = stream.renders.load();
  EXPECT_TRUE(WaitFor([&] { return stream.renders.load() > rendered; }));
  PlugInKeyboard();
  ASSERT_TRUE(WaitFor([&] { return Lists(inputs, kKeys); }))
      << "the new server's keyboard was not found";
  Heard after;
  ASSERT_TRUE(inputs.Connect(inputs.List().back(), after.receiver()));
  ExpectHeard(after);
  EXPECT_EQ(stream.losses.load(), 1);
}

TEST_F(JackMidiInputsTest, ClosesWhileItsServerIsGone) {
  auto inputs = std::make_unique<JackMidiInputs>(kLookEvery);
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(PlugInAndListen(*inputs, heard));
  ExpectHeard(heard);  // the listener's client is open
  StopServer();
  ExpectEndedCleanly();
  QThread::msleep(10 * kLookEvery.count());
  inputs.reset();  // closes the listener the dead server left
}

// Runs `call` on a thread of its own and says whether it returned within `limit`; one that did
// not is left to finish once the server answers again.
template <typename Call>
bool ReturnsWithin(std::chrono::milliseconds limit, Call call, const char* what) {
  auto done = std::make_shared<std::promise<void>>();
  auto returned = done->get_future();
  const auto start = std::chrono::steady_clock::now();
  std::thread([done, call = std::move(call)]() mutable {
    call();
    done->set_value();
  }).detach();
  const bool inTime = returned.wait_for(limit) == std::future_status::ready;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "%s with the server frozen: %s%lld ms\n", what, inTime ? "" : "over ",
               static_cast<long long>(took.count()));
  return inTime;
}

// A server that stops answering with a keyboard listened to: nothing the interface thread calls
// waits for it, and closing gives up after its limit, so neither the window nor the exit hangs.
TEST_F(JackMidiInputsTest, AFrozenServerHoldsUpNeitherTheCallsNorTheClose) {
  auto inputs = std::make_shared<JackMidiInputs>(kLookEvery);
  // Shared with the calls, which may outlive the test if they hang.
  auto heard = std::make_shared<Heard>();
  ASSERT_NO_FATAL_FAILURE(PlugInAndListen(*inputs, *heard));
  const MidiInputPort keys = inputs->List().back();
  ExpectHeard(*heard);

  Freeze();
  QThread::msleep(4 * kLookEvery.count());  // the watcher is now inside a look that gets no reply
  // Far below the minutes a client of PipeWire's JACK waits, far above what a call costs.
  constexpr auto kLimit = 3s;
  EXPECT_TRUE(ReturnsWithin(
      kLimit, [inputs] { inputs->List(); }, "List"));
  EXPECT_TRUE(ReturnsWithin(
      kLimit, [inputs] { inputs->Disconnect(kKeys); }, "Disconnect"));
  EXPECT_TRUE(ReturnsWithin(
      kLimit, [inputs, keys, heard] { inputs->Connect(keys, heard->receiver()); }, "Connect"));
  EXPECT_TRUE(ReturnsWithin(
      JackMidiInputs::kCloseLimit + kLimit,
      [inputs = std::move(inputs)]() mutable { inputs.reset(); }, "Close"));
  Thaw();
  // The worker given up on closes its clients once the server answers, as those of an ended
  // program are gone; the server is stopped after that. The watcher, which has no port, is
  // closed right after the listener.
  EXPECT_TRUE(WaitFor([] {
    QProcess lsp;
    lsp.start("jack_lsp", {});
    return lsp.waitForFinished() && !lsp.readAllStandardOutput().contains("Quellwyn");
  }));
  QThread::msleep(10 * kLookEvery.count());
}

}  // namespace
}  // namespace quellwyn::midi
