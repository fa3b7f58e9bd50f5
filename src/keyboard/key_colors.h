// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRgb>

#include "base/piano_keys.h"

namespace quellwyn::keyboard {

// Colours are Qt's QRgb, always opaque. Black is qRgb(0, 0, 0), which is not 0: write it so, or a
// comparison with a colour read back from a key or a button fails.
inline constexpr QRgb kWhiteKey = qRgb(255, 255, 255);
inline constexpr QRgb kBlackKey = qRgb(0, 0, 0);
inline constexpr QRgb kLitKey = qRgb(255, 0, 0);
inline constexpr QRgb kRightAnswer = qRgb(0, 255, 0);
inline constexpr QRgb kHandStudy = qRgb(192, 255, 192);  // light green
inline constexpr QRgb kButtonIdle = qRgb(191, 168, 217);

using base::IsBlackKey;

constexpr QRgb NormalKeyColor(int index) {
  return IsBlackKey(index) ? kBlackKey : kWhiteKey;
}

}  // namespace quellwyn::keyboard
