// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace quellwyn::study {

// `count` distinct note indexes drawn at random from lo..hi, in drawing order. With count equal
// to the range it is a fresh permutation of the range. The generator is reseeded from the clock
// on every call. Empty when count exceeds the range (or is not positive).
std::vector<int> RandomKeyOrder(int lo, int hi, int count);

}  // namespace quellwyn::study
