#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/midi_keyboard.h"
#include "support/fake_midi_inputs.h"

namespace quellwyn::midi {
namespace {

using testing::FakeMidiInputs;
using Api = MidiInputPort::Api;

// Records what the keyboard asks of the piano, as text: "on 39 100", "off 39", "pedal 127".
struct RecordingHandler final : MidiKeyboardHandler {
  std::vector<std::string> calls;
  void MidiNoteOn(int key, int velocity) override {
    calls.push_back("on " + std::to_string(key) + " " + std::to_string(velocity));
  }
  void MidiNoteOff(int key) override { calls.push_back("off " + std::to_string(key)); }
  void MidiSustain(int value) override { calls.push_back("pedal " + std::to_string(value)); }
};

using Calls = std::vector<std::string>;

struct MidiKeyboardTest : ::testing::Test {
  FakeMidiInputs inputs;
  RecordingHandler handler;
  MidiKeyboard keyboard{inputs, handler};

  // Sends bytes from the source's thread and waits until the handler has heard `count` calls.
  void send(const std::string& id, std::vector<std::uint8_t> bytes, std::size_t count) {
    const bool handled = inputs.send(id, std::move(bytes),
                                     [&] { return handler.calls.size() >= count; });
    ASSERT_TRUE(handled) << "calls so far: " << handler.calls.size();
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

  MidiKeyboard jackOnly(inputs, handler);
  inputs.connected.clear();
  inputs.ports = {FakeMidiInputs::Hardware("jack keys", Api::kJack)};
  jackOnly.Start();
  EXPECT_TRUE(inputs.isConnected("jack keys"));
}

TEST_F(MidiKeyboardTest, HoldsChordsAndLetsEachKeyGoOnItsOwnNoteOff) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  send("keys", {0x90, 60, 90, 64, 80, 67, 70}, 3);
  EXPECT_EQ(handler.calls, (Calls{"on 39 90", "on 43 80", "on 46 70"}));
  send("keys", {0x80, 64, 0, 0x90, 60, 0}, 5);
  EXPECT_EQ(handler.calls, (Calls{"on 39 90", "on 43 80", "on 46 70", "off 43", "off 39"}));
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
  send("keys", {0x90, 60, 100, 67, 100, 0xB0, 64, 127}, 3);
  inputs.remove("keys");
  keyboard.Poll();
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "on 46 100", "pedal 127", "off 39", "off 46",
                                  "pedal 0"}));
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

TEST_F(MidiKeyboardTest, AllNotesOffStopAndOverrunLetGoOfEverything) {
  inputs.ports = {FakeMidiInputs::Hardware("keys")};
  keyboard.Start();
  send("keys", {0x90, 60, 100, 62, 100, 0xB0, 123, 0}, 4);
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "on 41 100", "off 39", "off 41"}));

  // More events than the queue holds before the interface thread reads any: the lost ones
  // might be note-offs, so every key still held is let go.
  handler.calls.clear();
  std::vector<std::uint8_t> flood;
  for (int i = 0; i < 1500; ++i) {
    flood.insert(flood.end(), {0x90, static_cast<std::uint8_t>(21 + i % 88), 100});
  }
  send("keys", flood, 1024 + 88);
  EXPECT_EQ(handler.calls.size(), 1024u + 88u);
  EXPECT_EQ(handler.calls.back(), "off 87");

  handler.calls.clear();
  send("keys", {0x90, 60, 100, 0xB0, 64, 100}, 2);
  keyboard.Stop();
  EXPECT_EQ(handler.calls, (Calls{"on 39 100", "pedal 100", "off 39", "pedal 0"}));
  EXPECT_TRUE(inputs.connected.empty());
}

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
