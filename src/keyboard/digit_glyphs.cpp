// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/digit_glyphs.h"

#include <array>

namespace quellwyn::keyboard {
namespace {

using Glyph = std::array<const char*, kGlyphHeight>;

// clang-format off
constexpr std::array<Glyph, 7> kGlyphs = {{
    {"..#..",  // 1
     ".##..",
     "#.#..",
     "..#..",
     "..#..",
     "..#..",
     "..#..",
     "..#..",
     "#####"},
    {".###.",  // 2
     "#...#",
     "....#",
     "....#",
     "...#.",
     "..#..",
     ".#...",
     "#....",
     "#####"},
    {".###.",  // 3
     "#...#",
     "....#",
     "....#",
     "..##.",
     "....#",
     "....#",
     "#...#",
     ".###."},
    {"...#.",  // 4
     "..##.",
     ".#.#.",
     "#..#.",
     "#..#.",
     "#####",
     "...#.",
     "...#.",
     "...#."},
    {"#####",  // 5
     "#....",
     "#....",
     "####.",
     "....#",
     "....#",
     "....#",
     "#...#",
     ".###."},
    {"..##.",  // 6
     ".#...",
     "#....",
     "#....",
     "####.",
     "#...#",
     "#...#",
     "#...#",
     ".###."},
    {"#####",  // 7
     "....#",
     "...#.",
     "...#.",
     "..#..",
     "..#..",
     ".#...",
     ".#...",
     ".#..."},
}};
// clang-format on

}  // namespace

// The glyph table is read by digit, then row y, then column x, with digit 1 at index 0. For digit
// 4, y 5 is the full bar, so x 0 has ink; y 6 has only its fourth character set, so x 0 has none.
bool DigitGlyphPixel(int digit, int x, int y) {
  // This check has to come before the lookup, because neither the arrays nor the row strings check
  // an index. It also turns away digit 0, so a label without a digit draws no ink.
  if (digit < 1 || digit > 7 || x < 0 || x >= kGlyphWidth || y < 0 || y >= kGlyphHeight) {
    return false;
  }
  return kGlyphs[static_cast<std::size_t>(digit - 1)][static_cast<std::size_t>(y)][x] == '#';
}

}  // namespace quellwyn::keyboard
