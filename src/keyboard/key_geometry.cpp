// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_geometry.h"

#include <array>
#include <cmath>

#include "base/twips.h"
#include "keyboard/key_colors.h"

namespace quellwyn::keyboard {
namespace {

// Computes where each key lies, in twips and then in pixels. White keys are placed by their rank
// among the white keys, black keys by a table of left edges looked up by key index. KeyRect rounds
// what KeyRectTwips returns.
constexpr int kKeyTop = 4560;
constexpr int kWhiteWidth = 255;
constexpr int kWhiteHeight = 1815;
constexpr int kBlackHeight = 975;

// The lowest twelve white keys were placed by hand; from rank 12 on they follow a 250-twip pitch.
constexpr std::array<int, 12> kLowWhiteLefts = {135,  390,  645,  900,  1170, 1440,
                                                1680, 1920, 2160, 2400, 2640, 2880};

struct BlackLeft {
  int index;
  int left;
};

constexpr std::array<BlackLeft, 36> kBlackLefts = {{
    {1, 290},    {4, 790},    {6, 1050},   {9, 1560},   {11, 1820},  {13, 2070},
    {16, 2550},  {18, 2790},  {21, 3290},  {23, 3530},  {25, 3780},  {28, 4280},
    {30, 4530},  {33, 5040},  {35, 5280},  {37, 5520},  {40, 6000},  {42, 6240},
    {45, 6781},  {47, 7036},  {49, 7291},  {52, 7800},  {54, 8040},  {57, 8520},
    {59, 8760},  {61, 9000},  {64, 9526},  {66, 9776},  {69, 10281}, {71, 10541},
    {73, 10791}, {76, 11276}, {78, 11516}, {81, 12021}, {83, 12286}, {85, 12531},
}};

int WhiteLeft(int rank) {
  // Rank 12 starts at 3130 and rank 13 at 3380. With a width of 255, each key from here on
  // overlaps the next by 5 twips.
  return rank < 12 ? kLowWhiteLefts[static_cast<std::size_t>(rank)] : 3130 + 250 * (rank - 12);
}

int BlackLeftOf(int index) {
  for (const auto& b : kBlackLefts) {
    if (b.index == index) return b.left;
  }
  // Not reached for a black key, since the table has all 36 of them.
  return 0;
}

using base::Px;

}  // namespace

int WhiteKeyRank(int index) {
  if (index < 0 || index >= kKeyCount || IsBlackKey(index)) return -1;
  int rank = 0;
  for (int i = 0; i < index; ++i) {
    if (!IsBlackKey(i)) ++rank;
  }
  return rank;
}

int WhiteKeyIndex(int rank) {
  for (int i = 0, r = 0; i < kKeyCount; ++i) {
    if (IsBlackKey(i)) continue;
    // The rank is compared before it is incremented, so rank 0 finds key 0. A negative rank or one
    // above 51 matches nothing and falls through to -1.
    if (r++ == rank) return i;
  }
  return -1;
}

QRect KeyRectTwips(int index) {
  if (index < 0 || index >= kKeyCount) return {};
  if (IsBlackKey(index)) {
    const int width = index <= 30 ? 180 : 188;
    return {BlackLeftOf(index), kKeyTop, width, kBlackHeight};
  }
  return {WhiteLeft(WhiteKeyRank(index)), kKeyTop, kWhiteWidth, kWhiteHeight};
}

QRect KeyRect(int index) {
  const QRect t = KeyRectTwips(index);
  if (t.isNull()) return {};
  const int left = Px(t.left());
  const int top = Px(t.top());
  // Both edges are rounded, not the width, and QRect's corner points are inclusive, hence the -1.
  // Rank 0 runs from 135 to 390 twips, so it covers columns 9 to 25 and rank 1 begins at 26.
  return QRect(QPoint(left, top),
               QPoint(Px(t.left() + t.width()) - 1, Px(t.top() + t.height()) - 1));
}

}  // namespace quellwyn::keyboard
