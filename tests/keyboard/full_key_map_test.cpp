// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/full_key_map.h"

#include <gtest/gtest.h>

#include "keyboard/virtual_key.h"

namespace quellwyn::keyboard {
namespace {

constexpr int kC3 = 27, kC4 = 39, kC5 = 51;

TEST(FullKeyboardNote, TwoRowsPerOctaveLikeAPiano) {
  struct Case {
    int keyCode;
    int shift;
    int note;
  };
  const Case cases[] = {
      // Bottom row: white keys; home row: the black keys between them.
      {'Z', 0, kC3},
      {'S', 0, kC3 + 1},
      {'X', 0, kC3 + 2},
      {'D', 0, kC3 + 3},
      {'C', 0, kC3 + 4},
      {'V', 0, kC3 + 5},
      {'G', 0, kC3 + 6},
      {'M', 0, kC3 + 11},
      {vk::kOemComma, 0, kC4},
      {'L', 0, kC4 + 1},
      {vk::kOemPeriod, 0, kC4 + 2},
      {vk::kOemSemicolon, 0, kC4 + 3},
      {vk::kOemSlash, 0, kC4 + 4},
      // Top row and digit row, from C4: "," and Q play the same note.
      {'Q', 0, kC4},
      {'2', 0, kC4 + 1},
      {'W', 0, kC4 + 2},
      {'E', 0, kC4 + 4},
      {'R', 0, kC4 + 5},
      {'U', 0, kC4 + 11},
      {'I', 0, kC5},
      {'9', 0, kC5 + 1},
      {'0', 0, kC5 + 3},
      {'P', 0, kC5 + 4},
      {vk::kOemOpenBracket, 0, kC5 + 5},
      {vk::kOemPlus, 0, kC5 + 6},
      {vk::kOemCloseBracket, 0, kC5 + 7},
      // Keys outside the map play nothing.
      {'A', 0, -1},
      {'1', 0, -1},
      {'4', 0, -1},
      {'8', 0, -1},
      {vk::kSpace, 0, -1},
      {vk::kOemQuote, 0, -1},
      {vk::kLeft, 0, -1},
      // Octave shifts move everything by twelve keys.
      {'Z', 1, kC4},
      {'Z', -1, kC3 - 12},
      {'Q', 2, kC4 + 24},
      // At the ends of the keyboard: A0 is key 0, C8 key 87; beyond them nothing sounds.
      {'N', -3, 0},
      {'H', -3, -1},
      {'Z', -3, -1},
      {'I', 3, 87},
      {'9', 3, -1},
      {vk::kOemCloseBracket, 3, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FullKeyboardNote(c.keyCode, c.shift), c.note)
        << "key " << c.keyCode << " shift " << c.shift;
  }
}

TEST(FullKeyboardRange, ReachesEveryKeyAcrossTheShiftsAndStaysOnTheKeyboard) {
  EXPECT_EQ(FullKeyboardRange(0), (KeyRange{kC3, kC5 + 7}));
  EXPECT_EQ(FullKeyboardRange(kMinOctaveShift), (KeyRange{0, 22}));
  EXPECT_EQ(FullKeyboardRange(kMaxOctaveShift), (KeyRange{63, 87}));
  for (int shift = kMinOctaveShift; shift <= kMaxOctaveShift; ++shift) {
    const KeyRange range = FullKeyboardRange(shift);
    EXPECT_GE(range.low, 0) << shift;
    EXPECT_LE(range.high, 87) << shift;
  }
}

}  // namespace
}  // namespace quellwyn::keyboard
