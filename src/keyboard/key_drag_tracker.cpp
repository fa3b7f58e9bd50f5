// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_drag_tracker.h"

#include <utility>

namespace quellwyn::keyboard {

// Reports a key when the pointer arrives on it during a left-button drag. Press starts the drag,
// Move compares the key found with current_, and Release clears both fields.
KeyDragTracker::KeyDragTracker(KeyLocator keyAt) : keyAt_(std::move(keyAt)) {}

int KeyDragTracker::Press(Qt::MouseButton button, QPoint p) {
  if (button != Qt::LeftButton) return -1;
  current_ = keyAt_(p);
  dragging_ = current_ >= 0;
  return current_;
}

int KeyDragTracker::Move(QPoint p, Qt::MouseButtons buttons) {
  if (!dragging_) return -1;
  if (!buttons.testFlag(Qt::LeftButton)) {
    Release(Qt::LeftButton);
    return -1;
  }
  const int key = keyAt_(p);
  if (key == current_) return -1;
  // Storing -1 off the keys lets a return to the same key count as a new arrival.
  current_ = key;
  return key;
}

void KeyDragTracker::Release(Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  dragging_ = false;
  current_ = -1;
}

}  // namespace quellwyn::keyboard
