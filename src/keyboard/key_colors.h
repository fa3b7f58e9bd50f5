// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <cstdint>

namespace quellwyn::keyboard {

// Colours are kept in the packed form the rest of the program speaks:
// blue * 65536 + green * 256 + red.
using VbColor = std::uint32_t;

constexpr VbColor Rgb(int r, int g, int b) {
  return static_cast<VbColor>(b) << 16 | static_cast<VbColor>(g) << 8 | static_cast<VbColor>(r);
}

inline constexpr VbColor kWhiteKey = Rgb(255, 255, 255);
inline constexpr VbColor kBlackKey = Rgb(0, 0, 0);
inline constexpr VbColor kLitKey = Rgb(255, 0, 0);
inline constexpr VbColor kRightAnswer = Rgb(0, 255, 0);
inline constexpr VbColor kHandStudy = Rgb(192, 255, 192);  // light green
inline constexpr VbColor kButtonIdle = Rgb(191, 168, 217);

inline QColor ToQColor(VbColor c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline VbColor FromQColor(const QColor& c) {
  return Rgb(c.red(), c.green(), c.blue());
}

// A key is black when its MIDI note (index + 21) is C#, D#, F#, G# or A#.
constexpr bool IsBlackKey(int index) {
  switch ((index + 21) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

constexpr VbColor NormalKeyColor(int index) {
  return IsBlackKey(index) ? kBlackKey : kWhiteKey;
}

}  // namespace quellwyn::keyboard
