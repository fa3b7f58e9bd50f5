// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

#include "base/piano_keys.h"
#include "base/twips.h"

namespace quellwyn::keyboard {

using base::kKeyCount;
inline constexpr int kWhiteKeyCount = 52;
using base::kTwipsPerPixel;

// Position 0..51 of a white key among the white keys from the lowest; -1 for a black key.
int WhiteKeyRank(int index);

// The white key of a rank, the inverse of WhiteKeyRank.
int WhiteKeyIndex(int rank);

// Key button rectangle in twips (window coordinates), as laid out at design resolution.
QRect KeyRectTwips(int index);

// The same rectangle in pixels: twips divided by 15, edges rounded to the nearest pixel.
QRect KeyRect(int index);

}  // namespace quellwyn::keyboard
