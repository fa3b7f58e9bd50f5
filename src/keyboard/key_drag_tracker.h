// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <functional>

namespace quellwyn::keyboard {

// Plays the keys like a drag of the key buttons: a left press on a key enters it, and while the
// left button stays down every key the pointer comes onto is entered once per arrival. Leaving a
// key, moving within it and the release enter nothing. A press off the keys starts no drag.
class KeyDragTracker {
 public:
  // keyAt names the key under a point, or -1.
  using KeyLocator = std::function<int(QPoint)>;

  explicit KeyDragTracker(KeyLocator keyAt);

  // A button went down at p. Returns the key entered, or -1.
  int Press(Qt::MouseButton button, QPoint p);

  // The pointer is at p with these buttons down. Returns the key just entered, or -1. A move
  // without the left button ends the drag, in case its release went elsewhere.
  int Move(QPoint p, Qt::MouseButtons buttons);

  // A button went up; the left button ends the drag.
  void Release(Qt::MouseButton button);

  bool Dragging() const { return dragging_; }

 private:
  KeyLocator keyAt_;
  bool dragging_ = false;
  int current_ = -1;  // key under the pointer during the drag
};

}  // namespace quellwyn::keyboard
