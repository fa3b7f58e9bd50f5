// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_hit_test.h"

#include "keyboard/key_colors.h"
#include "keyboard/key_geometry.h"

namespace quellwyn::keyboard {
namespace {

// Finds the key at a pixel by testing key rectangles, black keys before white. Scanning downwards
// gives a shared column to the higher key: in column 225, key 22 wins over key 20.
int TopmostKeyAt(QPoint p, bool black) {
  for (int index = kKeyCount - 1; index >= 0; --index) {
    if (IsBlackKey(index) == black && KeyRect(index).contains(p)) return index;
  }
  return -1;
}

}  // namespace

int KeyAt(QPoint windowPixel) {
  const int black = TopmostKeyAt(windowPixel, true);
  return black >= 0 ? black : TopmostKeyAt(windowPixel, false);
}

}  // namespace quellwyn::keyboard
