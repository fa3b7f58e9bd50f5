// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <cstdint>

#include "base/piano_keys.h"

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

using base::IsBlackKey;

constexpr VbColor NormalKeyColor(int index) {
  return IsBlackKey(index) ? kBlackKey : kWhiteKey;
}

}  // namespace quellwyn::keyboard
