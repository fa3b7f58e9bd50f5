// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

// One small palette keeps the pictures of the window looking like one set.
namespace quellwyn::artwork::palette {

inline QColor Ink() {
  return QColor(0x1C, 0x18, 0x26);
}  // engraving black
inline QColor Paper() {
  return QColor(0xFF, 0xFF, 0xFF);
}  // staff picture ground
inline QColor DeepPurple() {
  return QColor(0x3B, 0x21, 0x6B);
}  // icon strokes
inline QColor Purple() {
  return QColor(0x7A, 0x4F, 0xC0);
}
inline QColor Lavender() {
  return QColor(0xD9, 0xC8, 0xF4);
}
inline QColor Gold() {
  return QColor(0xE2, 0xB6, 0x4E);
}
inline QColor GoldLight() {
  return QColor(0xF7, 0xE2, 0xA2);
}
inline QColor Lacquer() {
  return QColor(0x17, 0x13, 0x1E);
}  // piano black
inline QColor Felt() {
  return QColor(0xA3, 0x1F, 0x34);
}  // key-slip felt

// Colours of the notes that dance over the idle and icon pictures.
inline QColor NoteColor(int i) {
  static const QColor kColors[] = {QColor(0xE5, 0x3E, 0x3E), QColor(0xF2, 0x8C, 0x28),
                                   QColor(0x2F, 0xA8, 0x4F), QColor(0x1F, 0x8F, 0xD1),
                                   QColor(0x7B, 0x4F, 0xD6), QColor(0xD9, 0x3F, 0x9B)};
  return kColors[((i % 6) + 6) % 6];
}

}  // namespace quellwyn::artwork::palette
