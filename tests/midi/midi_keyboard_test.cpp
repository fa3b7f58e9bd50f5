// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "midi/midi_keyboard.h"
#include "support/fake_midi_inputs.h"

namespace quellwyn::midi {
namespace {

using testing::FakeMidiInputs;
using Api = MidiInputPort::Api;

// Records what the keyboard asks of the output, as text: "on 39 100", "off 39", "pedal 127"; and
// what the window hears afterwards: "down 39 100", "down 39 100 unsounded", "up 39".
struct RecordingHandler final : MidiSound, MidiKeyboardHandler {
  std::vector<std::string> calls;
  std::vector<std::string> window;
  bool outputOpen = true;
  bool NoteOn(int key, int velocity) override {
    calls.push_back("on " + std::to_string(key) + " " + std::to_string(velocity));
    return outputOpen;
  }
  void NoteOff(int key) override { calls.push_back("off " + std::to_string(key)); }
  void Sustain(int value) override { calls.push_back("pedal " + std::to_string(value)); }
  void MidiNoteOn(int key, int velocity, std::int64_t playedNs, bool sounded) override {
    window.push_back("down " + std::to_string(key) + " " + std::to_string(velocity) +
                     (sounded ? "" : " unsounded"));
    lastPlayedNs = playedNs;
  }
  void MidiNoteOff(int key) override { window.push_back("up " + std::to_string(key)); }
  std::int64_t lastPlayedNs = 0;
};

using Calls = std::vector<std::string>;

struct MidiKeyboardTest : ::testing::Test {
  FakeMidiInputs inputs;
  RecordingHandler handler;
  MidiKeyboard keyboard{inputs, handler, handler, base::MonotonicNs};

  // Sends bytes from the source's thread, which sounds them, and waits until the window has
  // heard `told` calls in all.
  void send(const std::string& id, std::vector<std::uint8_t> bytes, std::size_t told) {
    const bool handled =
        inputs.send(id, std::move(bytes), [&] { return handler.window.size() >= told; });
    ASSERT_TRUE(handled) << "told so far: " << handler.window.size();
  }
  std::vector<std::string> connectedIds() const {
    std::vector<std::string> ids;
    for (const auto& p : keyboard.ports()) {
      if (p.connected) ids.push_back(p.port.id);
    }
    return ids;
  }
};

TEST_F(MidiKeyboardTest, ConnectsHardwareAtStartAndWhenPluggedInButNotPrograms) {
  inputs.ports = {FakeMidiInputs::Hardware("keys"), FakeMidiInputs::Program("sequencer")};
  keyboard.Start();
  EXPECT_EQ(connectedIds(), std::vector<std::string>{"keys"});
  ASSERT_EQ(keyboard.ports().size(), 2u) << "programs are listed for the menu all the same";

  inputs.ports.push_back(FakeMidiInputs::Hardware("pads"));
  inputs.ports.push_back(FakeMidiInputs::Program("another program"));
  keyboard.Poll();
  EXPECT_EQ(connectedIds(), (std::vector<std::string>{"keys", "pads"}));
  EXPECT_EQ(inputs.connected.size(), 2u);
}

TEST_F(MidiKeyboardTest, JackHardwareIsLeftAloneWhenTheSequencerHasTheKeyboard) {
  // A bridge shows an ALSA keyboard among JACK's hardware too; both would double every note.
  inputs.ports = {FakeMidiInputs::Hardware("alsa keys"),
                  FakeMidiInputs::Hardware("jack keys", Api::kJack)};
  keyboard.Start();
  EXPECT_EQ(connectedIds(), std::vector<std::string>{"alsa keys"});

  MidiKeyboard jackOnly(inputs, handler, handler, base::MonotonicNs);
  inputs.connected.clear();
  inputs.ports = {FakeMidiInputs::Hardware("jack keys", Api::kJack)};
  jackOnly.Start();
  EXPECT_TRUE(inputs.isConnected("jack keys"));
}

TEST_F(MidiKeyboardTest, AKeyboardTheSequencerRefusesIsHeardThroughJack) {
  // jackd's raw-MIDI backend holds the device: the sequencer lists it but cannot open it.
  inputs.ports = {FakeMidiInputs::Hardware("jack keys", Api::kJack),
                  FakeMidiInputs::Hardware("alsa keys")};
  inputs.refused = {"alsa keys"};
  keyboard.Start();
  EXPECT_EQ(connectedIds(), std::vector<std::string>{"jack keys"});
  EXPECT_EQ(inputs.connects, 2);

  // Another keyboard that the sequencer does open brings back the rule against doubles only for
  // ports that arrive after it.
  inputs.ports.push_back(FakeMidiInputs::Hardware("alsa pads"));
  inputs.ports.push_back(FakeMidiInputs::Hardware("jack pads", Api::kJack));
  keyboard.Poll();
  EXPECT_EQ(connectedIds(), (std::vector<std::string>{"jack keys", "alsa pads"}));
}

TEST_F(MidiKeyboardTest, HoldsChordsAndLetsEachKeyGoOnItsOwnNoteOff) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  send("keys", {0x90, 60, 90, 64, 80, 67, 70}, 3);
  EXPECT_EQ(handler.calls, (Calls{"on 39 90", "on 43 80", "on 46 70"}));
  send("keys", {0x80, 64, 0, 0x90, 60, 0}, 5);
  EXPECT_EQ(handler.calls, (Calls{"on 39 90", "on 43 80", "on 46 70", "off 43", "off 39"}));
  EXPECT_EQ(handler.window,
            (Calls{"down 39 90", "down 43 80", "down 46 70", "up 43", "up 39"}));
}

TEST_F(MidiKeyboardTest, SoundsOnTheInputsThreadBeforeTheWindowHearsOfIt) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  // The interface thread's loop does not run while the input's thread plays: the output must
  // have every note all the same, and the window none yet.
  const std::vector<std::uint8_t> chord{0x90, 60, 100, 64, 100};
  const MidiBytesReceiver& receiver = inputs.connected.at("keys");
  const std::int64_t before = base::MonotonicNs();
  std::thread([&] { receiver(chord.data(), chord.size()); }).join();
  const std::int64_t after = base::MonotonicNs();
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "on 43 100"}));
  EXPECT_TRUE(handler.window.empty());

  ASSERT_TRUE(QTest::qWaitFor([&] { return handler.window.size() >= 2; }, 2000));
  EXPECT_EQ(handler.window, (Calls{"down 39 100", "down 43 100"}));
  EXPECT_GE(handler.lastPlayedNs, before) << "the time is the input's, not the window's";
  EXPECT_LE(handler.lastPlayedNs, after);
}

TEST_F(MidiKeyboardTest, ANoteTheOutputCouldNotTakeIsLeftToTheWindow) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  handler.outputOpen = false;
  send("keys", {0x90, 60, 100}, 1);
  handler.outputOpen = true;
  send("keys", {0x90, 62, 100}, 2);
  EXPECT_EQ(handler.window, (Calls{"down 39 100 unsounded", "down 41 100"}));
}

TEST_F(MidiKeyboardTest, AKeyHeldOnTwoKeyboardsGoesOffWithTheLastOne) {
  inputs.ports = {FakeMidiInputs::Hardware("a"), FakeMidiInputs::Hardware("b")};
  keyboard.Start();
  send("a", {0x90, 60, 100}, 1);
  send("b", {0x90, 60, 50}, 2);
  send("a", {0x80, 60, 0}, 2);
  send("b", {0x80, 60, 0}, 3);
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "on 39 50", "off 39"}));
}

TEST_F(MidiKeyboardTest, AnUnpluggedKeyboardLetsGoOfItsKeysAndPedalAndComesBackWhenPluggedIn) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  send("keys", {0x90, 60, 100, 67, 100, 0xB0, 64, 127}, 2);
  inputs.remove("keys");
  keyboard.Poll();
  EXPECT_EQ(handler.calls,
            (Calls{"on 39 100", "on 46 100", "pedal 127", "off 39", "off 46", "pedal 0"}));
  EXPECT_FALSE(inputs.isConnected("keys"));
  EXPECT_TRUE(keyboard.ports().empty());

  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Poll();
  EXPECT_TRUE(inputs.isConnected("keys"));
}

TEST_F(MidiKeyboardTest, TheMenuChoiceTurnsAPortOffUntilReplugged) {
  inputs.ports = {FakeMidiInputs::Hardware("keys"), FakeMidiInputs::Program("player")};
  keyboard.Start();
  send("keys", {0x90, 60, 100}, 1);
  keyboard.SetConnected("keys", false);
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "off 39"}));
  keyboard.Poll();
  EXPECT_FALSE(inputs.isConnected("keys")) << "polling does not undo the user's choice";

  keyboard.SetConnected("player", true);
  EXPECT_EQ(connectedIds(), std::vector<std::string>{"player"});
  send("player", {0x90, 72, 64}, 3);
  EXPECT_EQ(handler.calls.back(), "on 51 64");

  inputs.remove("keys");
  keyboard.Poll();
  inputs.ports.push_back(FakeMidiInputs::Hardware("keys"));
  keyboard.Poll();
  EXPECT_TRUE(inputs.isConnected("keys")) << "plugged in again, it is a new arrival";
}

TEST_F(MidiKeyboardTest, APortThatCannotBeOpenedIsListedUnconnected) {
  inputs.ports = {FakeMidiInputs::Hardware("busy")};
  inputs.refused = {"busy"};
  keyboard.Start();
  keyboard.Poll();
  ASSERT_EQ(keyboard.ports().size(), 1u);
  EXPECT_FALSE(keyboard.ports()[0].connected);
  EXPECT_EQ(inputs.connects, 1) << "a port that failed is not tried again every two seconds";
}

TEST_F(MidiKeyboardTest, AllNotesOffAndStopLetGoOfEverything) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  send("keys", {0x90, 60, 100, 62, 100, 0xB0, 123, 0}, 4);
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "on 41 100", "off 39", "off 41"}));
  EXPECT_EQ(handler.window, (Calls{"down 39 100", "down 41 100", "up 39", "up 41"}));

  handler.calls.clear();
  handler.window.clear();
  send("keys", {0x90, 60, 100, 0xB0, 64, 100}, 1);
  keyboard.Stop();
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "pedal 100", "off 39", "pedal 0"}));
  EXPECT_EQ(handler.window, (Calls{"down 39 100", "up 39"}));
  EXPECT_TRUE(inputs.connected.empty());
}

TEST_F(MidiKeyboardTest, AWindowThatFallsBehindLosesOnlyLightsNeverSound) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  // More changes than the queue holds before the window reads any: every key struck, then every
  // key let go. The output hears it all; the window loses the key-ups, and once it reads again
  // it lets go of each key it shows down that nobody holds.
  std::vector<std::uint8_t> flood;
  for (int i = 0; i < 1024; ++i)
    flood.insert(flood.end(), {0x90, static_cast<std::uint8_t>(21 + i % 88), 100});
  for (int note = 21; note <= 108; ++note)
    flood.insert(flood.end(), {0x80, static_cast<std::uint8_t>(note), 0});
  send("keys", flood, 1024 + 88);
  EXPECT_EQ(handler.calls.size(), 1024u + 88u);
  EXPECT_EQ(handler.calls.back(), "off 87");
  ASSERT_EQ(handler.window.size(), 1024u + 88u);
  EXPECT_EQ(std::count_if(handler.window.begin(), handler.window.end(),
                          [](const std::string& call) { return call.starts_with("up "); }),
            88);
}

// The pedal with two keyboards, "a" and "b": what the output is told, step by step.
struct PedalStep {
  enum class Kind { kPlay, kUnplug, kTurnOff, kStop };
  Kind kind;
  std::string id;
  std::vector<std::uint8_t> bytes;
};
PedalStep Pedal(const std::string& id, int value) {
  return {PedalStep::Kind::kPlay, id, {0xB0, 64, static_cast<std::uint8_t>(value)}};
}
PedalStep ResetControllers(const std::string& id) {
  return {PedalStep::Kind::kPlay, id, {0xB5, 121, 0}};
}
PedalStep AllOff(const std::string& id, int controller) {
  return {PedalStep::Kind::kPlay, id, {0xB0, static_cast<std::uint8_t>(controller), 0}};
}
PedalStep Unplug(const std::string& id) {
  return {PedalStep::Kind::kUnplug, id, {}};
}
PedalStep TurnOff(const std::string& id) {
  return {PedalStep::Kind::kTurnOff, id, {}};
}
const PedalStep kStop{PedalStep::Kind::kStop, "", {}};

struct PedalCase {
  std::string name;
  std::vector<PedalStep> steps;
  std::vector<int> sent;  // the pedal values the output is given
};

void PrintTo(const PedalCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<PedalCase> kPedalCases = {
    {"down and up", {Pedal("a", 127), Pedal("a", 0)}, {127, 0}},
    {"up while another holds it down",
     {Pedal("a", 127), Pedal("b", 127), Pedal("a", 0), Pedal("b", 0)},
     {127, 0}},
    {"unplugged while another holds it down",
     {Pedal("a", 127), Pedal("b", 127), Unplug("a"), Unplug("b")},
     {127, 0}},
    {"turned off in the menu while another holds it down",
     {Pedal("b", 127), Pedal("a", 127), TurnOff("b"), Pedal("a", 0)},
     {127, 0}},
    {"unplugged alone", {Pedal("a", 127), Unplug("a")}, {127, 0}},
    {"reset all controllers lifts it", {Pedal("a", 127), ResetControllers("a")}, {127, 0}},
    {"reset all controllers while another holds it down",
     {Pedal("a", 127), Pedal("b", 127), ResetControllers("b"), Pedal("a", 0)},
     {127, 0}},
    {"all notes off leaves it down", {Pedal("a", 127), AllOff("a", 123)}, {127}},
    {"all sound off leaves it down", {Pedal("a", 127), AllOff("a", 120)}, {127}},
    {"half pedalling follows the deepest",
     {Pedal("a", 40), Pedal("b", 100), Pedal("a", 60), Pedal("b", 0), Pedal("a", 0)},
     {40, 100, 60, 0}},
    {"stop lifts it once", {Pedal("a", 127), Pedal("b", 90), kStop}, {127, 0}},
};

class PedalTable : public MidiKeyboardTest, public ::testing::WithParamInterface<PedalCase> {};

TEST_P(PedalTable, TheOutputHearsThePedalOfTheKeyboardsTogether) {
  inputs.ports = {FakeMidiInputs::Hardware("a"), FakeMidiInputs::Hardware("b")};
  keyboard.Start();
  // A pedal step may send the output nothing: each play ends with a tap on the lowest key, and
  // once the tap is let go the keyboard has read what came before it.
  int taps = 0;
  auto tapped = [&] {
    return std::count(handler.window.begin(), handler.window.end(), "up 0") == taps;
  };
  for (const PedalStep& step : GetParam().steps) {
    switch (step.kind) {
      case PedalStep::Kind::kPlay: {
        std::vector<std::uint8_t> bytes = step.bytes;
        bytes.insert(bytes.end(), {0x90, 21, 1, 0x80, 21, 0});
        ++taps;
        ASSERT_TRUE(inputs.send(step.id, std::move(bytes), tapped));
        break;
      }
      case PedalStep::Kind::kUnplug:
        inputs.remove(step.id);
        keyboard.Poll();
        break;
      case PedalStep::Kind::kTurnOff:
        keyboard.SetConnected(step.id, false);
        break;
      case PedalStep::Kind::kStop:
        keyboard.Stop();
        break;
    }
  }
  std::vector<int> sent;
  for (const std::string& call : handler.calls) {
    if (call.starts_with("pedal ")) sent.push_back(std::stoi(call.substr(6)));
  }
  EXPECT_EQ(sent, GetParam().sent);
}

std::string PedalCaseName(const ::testing::TestParamInfo<PedalCase>& c) {
  std::string name;
  for (char ch : c.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Keyboards, PedalTable, ::testing::ValuesIn(kPedalCases), PedalCaseName);

TEST_F(MidiKeyboardTest, TellsTheMenuWhenPortsOrConnectionsChange) {
  int changes = 0;
  QObject::connect(&keyboard, &MidiKeyboard::portsChanged, [&] { ++changes; });
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  EXPECT_EQ(changes, 1);
  keyboard.Poll();
  EXPECT_EQ(changes, 1) << "nothing changed";
  keyboard.SetConnected("keys", false);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace quellwyn::midi
