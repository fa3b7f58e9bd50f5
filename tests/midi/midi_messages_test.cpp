// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "base/midi_messages.h"

namespace quellwyn::midi {
namespace {

// Checks which byte of a packed message holds the status and which hold the two data values. Every
// case is built by a message function, split by Unpack and compared field by field, so a failure
// names the wrong byte.
struct Bytes {
  int status, data1, data2;
};

Bytes Unpack(std::uint32_t m) {
  EXPECT_EQ(m >> 24, 0u) << "the top byte of a short message is zero";
  return {int(m & 0xFF), int((m >> 8) & 0xFF), int((m >> 16) & 0xFF)};
}

TEST(NoteMessages, PackBytesInWireOrder) {
  // The first two arguments add up to the note number: 21 + 39 gives 60 and 21 + 87 gives 108.
  struct Case {
    const char* what;
    std::uint32_t message;
    Bytes expected;
  } cases[] = {
      {"note on A0", NoteOnMessage(21, 0, 127, 0), {0x90, 21, 127}},
      {"note on middle C", NoteOnMessage(21, 39, 127, 0), {0x90, 60, 127}},
      {"note off middle C", NoteOffMessage(21, 39, 0), {0x80, 60, 0}},
      {"note off C8", NoteOffMessage(21, 87, 0), {0x80, 108, 0}},
      {"channel adds to status", NoteOnMessage(21, 39, 100, 3), {0x93, 60, 100}},
      {"program change 3", ProgramChangeMessage(3), {0xC0, 3, 0}},
      {"program change 127", ProgramChangeMessage(127), {0xC0, 127, 0}},
  };
  for (const auto& c : cases) {
    const Bytes b = Unpack(c.message);
    EXPECT_EQ(b.status, c.expected.status) << c.what;
    EXPECT_EQ(b.data1, c.expected.data1) << c.what;
    EXPECT_EQ(b.data2, c.expected.data2) << c.what;
  }
}

}  // namespace
}  // namespace quellwyn::midi
