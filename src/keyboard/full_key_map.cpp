// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/full_key_map.h"

#include <algorithm>
#include <array>

#include "keyboard/key_geometry.h"
#include "keyboard/virtual_key.h"

namespace quellwyn::keyboard {
namespace {

// Turns a key code into a piano key by finding its semitone above C3 in a table and adding twelve
// keys for each octave of shift. FullKeyboardRange works out the reach of the same table from its
// two ends, so both functions must share the base key and the top semitone.
constexpr int kC3 = 27;  // key index of C3 (MIDI 48)

struct MappedKey {
  int keyCode;
  int semitone;  // above C3
};

// Semitones 12 to 16 appear in both halves, so two different keys can play the same note: comma
// and Q both give C4.
constexpr std::array<MappedKey, 37> kMap = {{
    // Bottom letter row and home row: C3 to E4.
    {'Z', 0},
    {'S', 1},
    {'X', 2},
    {'D', 3},
    {'C', 4},
    {'V', 5},
    {'G', 6},
    {'B', 7},
    {'H', 8},
    {'N', 9},
    {'J', 10},
    {'M', 11},
    {vk::kOemComma, 12},
    {'L', 13},
    {vk::kOemPeriod, 14},
    {vk::kOemSemicolon, 15},
    {vk::kOemSlash, 16},
    // Top letter row and digit row: C4 to G5.
    {'Q', 12},
    {'2', 13},
    {'W', 14},
    {'3', 15},
    {'E', 16},
    {'R', 17},
    {'5', 18},
    {'T', 19},
    {'6', 20},
    {'Y', 21},
    {'7', 22},
    {'U', 23},
    {'I', 24},
    {'9', 25},
    {'O', 26},
    {'0', 27},
    {'P', 28},
    {vk::kOemOpenBracket, 29},
    {vk::kOemPlus, 30},
    {vk::kOemCloseBracket, 31},
}};

// Must equal the largest semitone in kMap, or the reported range no longer matches the keys.
constexpr int kHighestSemitone = 31;

}  // namespace

int FullKeyboardNote(int keyCode, int octaveShift) {
  const auto entry = std::find_if(kMap.begin(), kMap.end(),
                                  [keyCode](const MappedKey& k) { return k.keyCode == keyCode; });
  if (entry == kMap.end()) return -1;
  const int note = kC3 + 12 * octaveShift + entry->semitone;
  // At shift -3, Z gives 27 - 36 + 0 = -9 and is silent, while N gives 0, the lowest key.
  return note >= 0 && note < kKeyCount ? note : -1;
}

KeyRange FullKeyboardRange(int octaveShift) {
  const int low = kC3 + 12 * octaveShift;
  return {std::max(low, 0), std::min(low + kHighestSemitone, kKeyCount - 1)};
}

}  // namespace quellwyn::keyboard
