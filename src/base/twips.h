// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace quellwyn::base {

// The window's layout is given in twips, as the program's forms were drawn: 15 to a pixel at 96
// dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, to the nearest.
inline int Px(int twips) {
  return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel)));
}

}  // namespace quellwyn::base
