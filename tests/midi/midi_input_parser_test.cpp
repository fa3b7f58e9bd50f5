// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/midi_input_parser.h"

namespace quellwyn::midi {
namespace {

using Kind = MidiInputEvent::Kind;
using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<MidiInputEvent>;

// Takes a key counted from 0 at MIDI 21, not a MIDI number: note 60 on the wire is expected as key
// 39.
MidiInputEvent On(int key, int velocity) {
  return {Kind::kNoteOn, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)};
}
// The value is 0 whatever release velocity was sent; the first case releases with 0x40 and still
// expects this event.
MidiInputEvent Off(int key) {
  return {Kind::kNoteOff, static_cast<std::uint8_t>(key), 0};
}
// The pedal belongs to no key, so the key field is expected to be 0.
MidiInputEvent Pedal(int value) {
  return {Kind::kSustain, 0, static_cast<std::uint8_t>(value)};
}
const MidiInputEvent kAllOff{Kind::kAllNotesOff, 0, 0};
const MidiInputEvent kResetControllers{Kind::kResetControllers, 0, 0};

// The length counts data bytes only, without the opening 0xF0 and closing 0xF7: SysEx(4) is six
// bytes, F0 3C 40 3C 40 F7.
Bytes SysEx(std::size_t length) {
  // Data bytes that would read as note-ons if the parser lost track of the message.
  Bytes bytes{0xF0};
  for (std::size_t i = 0; i < length; ++i) bytes.push_back(i % 2 ? 0x40 : 0x3C);
  bytes.push_back(0xF7);
  return bytes;
}

// Puts byte strings end to end in the order given, so a case can place a generated message among
// literal bytes.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Case {
  std::string name;
  Bytes bytes;
  Events expected;
};

// GoogleTest finds this overload by the argument's type and prints the name, rather than dumping a
// case that may hold 70000 bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Middle C is MIDI 60 (0x3C), key 39.
const std::vector<Case> kCases = {
    {"note on and note off", {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x40}, {On(39, 100), Off(39)}},
    {"note on at velocity 0 is a note off", {0x90, 0x3C, 0x64, 0x90, 0x3C, 0x00},
     {On(39, 100), Off(39)}},
    {"running status", {0x90, 0x3C, 0x64, 0x40, 0x50, 0x3C, 0x00, 0x40, 0x00},
     {On(39, 100), On(43, 80), Off(39), Off(43)}},
    {"every channel", {0x9F, 0x3C, 0x64, 0x85, 0x3C, 0x00}, {On(39, 100), Off(39)}},
    {"real-time bytes inside a message", {0x90, 0xF8, 0x3C, 0xFE, 0x64, 0xFA, 0x40, 0xFF, 0x50},
     {On(39, 100), On(43, 80)}},
    {"lowest and highest key", {0x90, 21, 1, 0x90, 108, 127}, {On(0, 1), On(87, 127)}},
    {"notes outside the 88 keys", {0x90, 20, 0x64, 0x90, 109, 0x64, 0x80, 0, 0, 0x90, 127, 1}, {}},
    {"sustain pedal", {0xB0, 64, 127, 0xB3, 64, 0}, {Pedal(127), Pedal(0)}},
    {"other controllers", {0xB0, 7, 100, 0xB0, 1, 64, 10, 64}, {}},
    {"all notes off and all sound off", {0xB0, 123, 0, 0xB0, 120, 0}, {kAllOff, kAllOff}},
    {"reset all controllers", {0xB0, 64, 127, 0xB2, 121, 0}, {Pedal(127), kResetControllers}},
    {"program change takes one data byte", {0xC0, 5, 6, 0x90, 0x3C, 0x64}, {On(39, 100)}},
    {"pitch bend and pressure", {0xE0, 0x00, 0x40, 0xD0, 0x30, 0xA0, 0x3C, 0x10}, {}},
    {"short system exclusive", Join({SysEx(4), {0x90, 0x3C, 0x64}}), {On(39, 100)}},
    {"long system exclusive", Join({SysEx(70000), {0x90, 0x3C, 0x64}}), {On(39, 100)}},
    {"real-time byte inside system exclusive", {0xF0, 0x3C, 0xF8, 0x40, 0xF7, 0x90, 0x3C, 0x64},
     {On(39, 100)}},
    {"system exclusive cut short by a status", {0xF0, 0x3C, 0x40, 0x90, 0x3C, 0x64},
     {On(39, 100)}},
    {"system exclusive ends running status", Join({{0x90, 0x3C, 0x64}, SysEx(2), {0x40, 0x50}}),
     {On(39, 100)}},
    {"system common messages skip their data",
     {0x90, 0x3C, 0x64, 0xF2, 0x3C, 0x40, 0x40, 0x50, 0xF1, 0x3C, 0xF3, 0x40, 0xF6, 0x3C, 0x40},
     {On(39, 100)}},
    {"data bytes before any status", {0x3C, 0x64, 0x40, 0x90, 0x3C, 0x64}, {On(39, 100)}},
    {"a lone end of system exclusive", {0xF7, 0x3C, 0x64}, {}},
    {"undefined status bytes", {0xF4, 0x3C, 0x64, 0xF5, 0x3C, 0x64, 0xF9, 0xFD}, {}},
};

class ParserTable : public ::testing::TestWithParam<Case> {};

// Each case runs through two fresh parsers, so no state leaks from one feeding to the other. In
// the running status case the bytes 40 50 follow a finished note-on without a status of their own
// and must still give key 43 at velocity 80, both ways.
TEST_P(ParserTable, GivesTheEventsOfTheMessagesWholeOrInPieces) {
  const Case& c = GetParam();
  MidiInputParser whole;
  Events fromWhole;
  whole.Feed(c.bytes.data(), c.bytes.size(), [&](const MidiInputEvent& e) { fromWhole.push_back(e); });
  EXPECT_EQ(fromWhole, c.expected);

  // RtMidi may hand over a message in pieces; state carries from one call to the next.
  MidiInputParser byByte;
  Events fromBytes;
  for (std::uint8_t byte : c.bytes) {
    // Fed singly, a byte completes at most one event, and the result is empty while a message is
    // still unfinished.
    if (const auto event = byByte.Feed(byte)) fromBytes.push_back(*event);
  }
  EXPECT_EQ(fromBytes, c.expected);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& c) {
  std::string name;
  // GoogleTest allows only letters, digits and underscores in these names and wants them unique,
  // so two cases must differ in more than punctuation. The cast is needed because isalnum is
  // undefined for negative values.
  for (char ch : c.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Messages, ParserTable, ::testing::ValuesIn(kCases), CaseName);

TEST(ParserNoise, NoByteSequenceGivesAKeyOutsideTheKeyboard) {
  // Every value of every byte, in a long pseudo-random stream: events stay well formed.
  MidiInputParser parser;
  // A fixed seed gives the same stream on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  int events = 0;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps modulo 2 to the 32nd, which this generator relies on.
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    const auto byte = static_cast<std::uint8_t>(seed >> 24);
    if (const auto e = parser.Feed(byte)) {
      ++events;
      // The key is unsigned, so a note below 21 that slipped through would wrap to a large number
      // and fail here too.
      EXPECT_LE(e->key, 87);
      if (e->kind == Kind::kNoteOn) {
        // Velocity 0 must arrive as a note-off, so a note-on carries at least 1.
        EXPECT_GE(e->value, 1);
      }
      EXPECT_LE(e->value, 127);
    }
  }
  // Without this, a parser that found nothing would pass, as the checks in the loop would not run.
  EXPECT_GT(events, 0) << "the stream holds messages the parser should have found";
}

}  // namespace
}  // namespace quellwyn::midi
