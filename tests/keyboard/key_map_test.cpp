// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keyboard/key_colors.h"
#include "keyboard/key_geometry.h"

namespace quellwyn::keyboard {
namespace {

// Checks the mapping from key codes to notes from two sides: a table fixes the note and MIDI
// number of seventeen playing codes, and sweeps over other codes expect -1. Notes count up from 0
// at MIDI 21, so A is note 29 and MIDI 50. The table also feeds the test that its keys, U aside,
// cover consecutive white keys.
struct PlayingKey {
  const char* key;
  int code;
  int note;
  int midi;
};

constexpr PlayingKey kPlayingKeys[] = {
    {"A", 65, 29, 50},  {"S", 83, 31, 52}, {"D", 68, 32, 53},  {"Z", 90, 34, 55},
    {"X", 88, 36, 57},  {"C", 67, 38, 59}, {"V", 86, 39, 60},  {"B", 66, 41, 62},
    {"N", 78, 43, 64},  {"M", 77, 44, 65}, {",", 188, 46, 67}, {".", 190, 48, 69},
    {"/", 191, 50, 71}, {"L", 76, 51, 72}, {";", 186, 53, 74}, {"'", 222, 55, 76},
    {"U", 85, 0, 21},
};

TEST(KeyToNote, PlayingKeysGiveTheirNotes) {
  for (const PlayingKey& k : kPlayingKeys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(KeyToNote(k.code), k.note);
    EXPECT_EQ(KeyToNote(k.code) + 21, k.midi);
  }
}

TEST(KeyToNote, ReservedCodeIsU) {
  EXPECT_EQ(kReservedKeyCode, 'U');
  EXPECT_EQ(KeyToNote(kReservedKeyCode), 0);
}

TEST(KeyToNote, OtherKeysPlayNothing) {
  // The last code is U plus 65536: cut to 16 bits it would be 85 and play note 0, so it must be
  // compared at full width.
  std::vector<int> codes = {16, 17, 18, 20,  32,  13,  27,  8,   9,  // modifiers, space, enter, ...
                            37, 38, 39, 40,                          // arrows
                            0,  -1, 97, 189, 187, 219, 221, 220, 192, 256, 85 + 65536};
  for (int d = '0'; d <= '9'; ++d) codes.push_back(d);
  for (int f = 112; f <= 123; ++f) codes.push_back(f);  // F1..F12
  for (char c : std::string("EFGHIJKOPQRTWY")) codes.push_back(c);
  for (int code : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(KeyToNote(code), -1);
  }
}

TEST(KeyToNote, EveryCodeGivesAWhiteKeyOrNothing) {
  int mapped = 0;
  // The sweep covers the signed 16-bit range and counts hits, so a newly mapped key must change
  // the total below as well as the table.
  for (int code = -32768; code <= 32767; ++code) {
    const int note = KeyToNote(code);
    if (note == -1) continue;
    ++mapped;
    // These bounds are fatal so that IsBlackKey is not asked about a note off the keyboard.
    ASSERT_GE(note, 0) << code;
    ASSERT_LE(note, 87) << code;
    EXPECT_FALSE(IsBlackKey(note)) << code;
  }
  EXPECT_EQ(mapped, 17);
}

TEST(KeyToNote, SixteenKeysPlayAnUnbrokenRunOfWhiteKeysFromD3ToE5) {
  std::vector<int> ranks;
  for (const PlayingKey& k : kPlayingKeys) {
    if (k.code != kReservedKeyCode) ranks.push_back(WhiteKeyRank(KeyToNote(k.code)));
  }
  // Sorting frees the neighbour check from the order of the table's rows.
  std::sort(ranks.begin(), ranks.end());
  ASSERT_EQ(ranks.size(), 16u);
  EXPECT_EQ(WhiteKeyIndex(ranks.front()), 29);  // D3
  EXPECT_EQ(WhiteKeyIndex(ranks.back()), 55);   // E5
  for (std::size_t i = 1; i < ranks.size(); ++i) EXPECT_EQ(ranks[i], ranks[i - 1] + 1);
}

}  // namespace
}  // namespace quellwyn::keyboard
