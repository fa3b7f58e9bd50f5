// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::keyboard {

// A hand-drawn 5 x 9 pixel font for the numbered-notation digits 1 to 7: at this size a scalable
// font blurs into grey, a bitmap stays crisp.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;

// True where the glyph of digit (1..7) has ink at column x (0..4), row y (0..8); false outside.
bool DigitGlyphPixel(int digit, int x, int y);

}  // namespace quellwyn::keyboard
