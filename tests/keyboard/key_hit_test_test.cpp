// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_hit_test.h"

#include <gtest/gtest.h>

#include <vector>

#include "keyboard/key_colors.h"
#include "keyboard/key_geometry.h"

namespace quellwyn::keyboard {
namespace {

// Pixel edges worked out by hand from the twip layout (15 twips a pixel), keys from row 304:
// A0 (white) 9..25 x 304..424, A#0 (black) 19..30 x 304..368, B0 26..42;
// C4 392..408, C#4 400..412 x 304..368.
struct HitCase {
  int x;
  int y;
  int key;
  const char* where;
};

constexpr HitCase kHits[] = {
    {20, 310, 1, "on A#0"},
    {19, 304, 1, "top left pixel of A#0"},
    {30, 368, 1, "bottom right pixel of A#0"},
    {20, 369, 0, "just below A#0: A0"},
    {18, 310, 0, "just left of A#0: A0"},
    {31, 310, 2, "just right of A#0: B0"},
    {9, 424, 0, "bottom left pixel of A0"},
    {399, 310, 39, "C4 beside C#4"},
    {400, 310, 40, "left edge of C#4"},
    {400, 369, 39, "below C#4: C4"},
    {20, 303, -1, "above the keys"},
    {10, 425, -1, "below the keys"},
    {8, 400, -1, "left of the keyboard"},
    {77, 400, -1, "the gap between E1 and F1"},
};

TEST(KeyAt, KeyBorders) {
  for (const HitCase& c : kHits) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(KeyAt(QPoint(c.x, c.y)), c.key);
  }
}

TEST(KeyAt, EveryKeyIsHitInsideItsOwnRectangle) {
  for (int index = 0; index < kKeyCount; ++index) {
    const QRect r = KeyRect(index);
    // The bottom of a white key is clear of the black keys.
    const QPoint inside(r.center().x(), IsBlackKey(index) ? r.center().y() : r.bottom() - 2);
    EXPECT_EQ(KeyAt(inside), index) << index;
  }
}

std::vector<int> KeysAlongRow(int y) {
  std::vector<int> keys;
  for (int x = 0; x < 900; ++x) {
    const int key = KeyAt(QPoint(x, y));
    if (key >= 0 && (keys.empty() || keys.back() != key)) keys.push_back(key);
  }
  return keys;
}

TEST(KeyAt, SweepsMeetTheKeysInOrder) {
  std::vector<int> all(kKeyCount), white;
  for (int i = 0; i < kKeyCount; ++i) {
    all[static_cast<std::size_t>(i)] = i;
    if (!IsBlackKey(i)) white.push_back(i);
  }
  EXPECT_EQ(KeysAlongRow(330), all);    // through the black keys
  EXPECT_EQ(KeysAlongRow(400), white);  // below them
}

TEST(KeyAt, HigherWhiteKeyInFrontWhereTwoShareAColumn) {
  // From rank 12 on the white keys step 16 2/3 pixels but are 17 wide: ranks 12 (209..225)
  // and 13 (225..241) share column 225.
  EXPECT_EQ(KeyAt(QPoint(225, 400)), WhiteKeyIndex(13));
  EXPECT_EQ(KeyAt(QPoint(224, 400)), WhiteKeyIndex(12));
}

}  // namespace
}  // namespace quellwyn::keyboard
