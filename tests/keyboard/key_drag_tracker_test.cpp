// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_drag_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "keyboard/key_geometry.h"
#include "keyboard/key_hit_test.h"

namespace quellwyn::keyboard {
namespace {

// Keys 10 pixels wide along x from 0 to 879, nothing elsewhere.
int TenPixelKeys(QPoint p) {
  // Integer division truncates toward zero, so without the lower bound x = -5 would give key 0
  // instead of -1. The y coordinate plays no part.
  return p.x() >= 0 && p.x() < 880 ? p.x() / 10 : -1;
}

constexpr Qt::MouseButtons kLeftHeld = Qt::LeftButton;

// Feeds pointer events to a tracker and keeps, in order, the keys it reports as newly entered.
// Press and MoveTo both go through Record, which drops negative results, so a move that enters
// nothing leaves no trace in the list.
struct Drag {
  KeyDragTracker tracker{TenPixelKeys};
  std::vector<int> entered;

  void Press(int x, Qt::MouseButton button = Qt::LeftButton) {
    Record(tracker.Press(button, QPoint(x, 5)));
  }
  void MoveTo(int x, Qt::MouseButtons buttons = kLeftHeld) {
    Record(tracker.Move(QPoint(x, 5), buttons));
  }
  void Record(int key) {
    if (key >= 0) entered.push_back(key);
  }
};

TEST(KeyDragTracker, PressEntersTheKeyUnderThePointer) {
  Drag d;
  d.Press(57);
  EXPECT_EQ(d.entered, std::vector<int>{5});
  EXPECT_TRUE(d.tracker.Dragging());
}

TEST(KeyDragTracker, DragAcrossTenKeysEntersEachOnceInOrder) {
  Drag d;
  d.Press(301);
  // Steps of 3 are shorter than a key, so none is skipped: key 30 gets moves at 302, 305 and 308
  // before 311 enters key 31.
  for (int x = 302; x < 400; x += 3) d.MoveTo(x);  // several moves inside every key
  EXPECT_EQ(d.entered, (std::vector<int>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
}

TEST(KeyDragTracker, MovingWithinAKeyEntersNothing) {
  Drag d;
  d.Press(40);
  for (int x : {41, 45, 49, 40, 44}) d.MoveTo(x);
  EXPECT_EQ(d.entered, std::vector<int>{4});
}

// Leaving the keys must clear the current key: 35, off at -20, then 36 reports key 3 twice, though
// no other key came between.
TEST(KeyDragTracker, ComingBackOntoAKeyEntersItAgain) {
  Drag d;
  d.Press(35);
  d.MoveTo(45);
  d.MoveTo(35);
  d.MoveTo(-20);  // off the keyboard
  d.MoveTo(36);
  d.MoveTo(900);
  d.MoveTo(899);  // still off the keys
  d.MoveTo(38);
  EXPECT_EQ(d.entered, (std::vector<int>{3, 4, 3, 3, 3}));
}

TEST(KeyDragTracker, OnlyTheLeftButtonDrags) {
  Drag right;
  right.Press(35, Qt::RightButton);
  right.MoveTo(45, Qt::RightButton);
  EXPECT_TRUE(right.entered.empty());
  EXPECT_FALSE(right.tracker.Dragging());

  Drag left;
  left.Press(35);
  left.tracker.Release(Qt::RightButton);  // another button coming up does not end the drag
  left.MoveTo(45, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(left.entered, (std::vector<int>{3, 4}));
}

TEST(KeyDragTracker, PressOffTheKeysStartsNoDrag) {
  Drag d;
  d.Press(-5);
  // The button counts as held here, yet sliding onto keys 1 and 2 must not start a drag that the
  // press did not.
  d.MoveTo(15);
  d.MoveTo(25);
  EXPECT_TRUE(d.entered.empty());
  EXPECT_FALSE(d.tracker.Dragging());
}

TEST(KeyDragTracker, ReleaseEndsTheDrag) {
  Drag d;
  d.Press(15);
  d.tracker.Release(Qt::LeftButton);
  d.MoveTo(25, Qt::NoButton);
  d.MoveTo(35, Qt::NoButton);
  EXPECT_EQ(d.entered, std::vector<int>{1});
  EXPECT_FALSE(d.tracker.Dragging());
}

TEST(KeyDragTracker, MoveWithTheButtonUpEndsADragWhoseReleaseWasMissed) {
  Drag d;
  d.Press(15);
  d.MoveTo(25, Qt::NoButton);
  d.MoveTo(35, kLeftHeld);  // held again without a press: no drag
  EXPECT_EQ(d.entered, std::vector<int>{1});
  EXPECT_FALSE(d.tracker.Dragging());
}

TEST(KeyDragTracker, OnTheRealKeyboardADragBelowTheBlackKeysEntersWhiteKeysOnly) {
  KeyDragTracker tracker(KeyAt);
  std::vector<int> entered;
  // Below the black keys, which end at row 368, and still on the white ones, which reach row 424.
  const int y = 400;
  entered.push_back(tracker.Press(Qt::LeftButton, QPoint(KeyRect(39).center().x(), y)));
  for (int x = KeyRect(39).center().x() + 1; x <= KeyRect(55).center().x(); ++x) {
    // Negative both while the pointer stays within one key and where it is over none, so gaps
    // between keys add nothing.
    const int key = tracker.Move(QPoint(x, y), kLeftHeld);
    if (key >= 0) entered.push_back(key);
  }
  // C4 up to E5: ten white keys.
  EXPECT_EQ(entered, (std::vector<int>{39, 41, 43, 44, 46, 48, 50, 51, 53, 55}));
}

}  // namespace
}  // namespace quellwyn::keyboard
