// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::keyboard {

// The whole computer keyboard laid out like a piano, two rows per octave: the bottom letter row
// with the home row above it from C3 (Z is C3, S is C#3), the top letter row with the digit row
// above it from C4 (Q is C4, 2 is C#4). Keys are US positions, read as physical keys.
inline constexpr int kMinOctaveShift = -3;
inline constexpr int kMaxOctaveShift = 3;

// The note index (0..87) a virtual-key code plays with the map moved by `octaveShift` octaves;
// -1 for a key outside the map or a note off the 88 keys.
int FullKeyboardNote(int keyCode, int octaveShift);

// The lowest and highest key the map reaches at a shift, kept within the 88 keys.
struct KeyRange {
  int low = 0;
  int high = 0;
  friend bool operator==(const KeyRange&, const KeyRange&) = default;
};
KeyRange FullKeyboardRange(int octaveShift);

}  // namespace quellwyn::keyboard
