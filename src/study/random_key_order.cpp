// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/random_key_order.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace quellwyn::study {

std::vector<int> RandomKeyOrder(int lo, int hi, int count) {
  const int range = hi - lo + 1;
  if (count > range || count <= 0 || range <= 0) return {};
  std::vector<bool> used(range, false);
  std::vector<int> result;
  result.reserve(count);

  // Nanosecond clock: two starts in quick succession still get different orders.
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32)};
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);

  for (int position = 0; position < count; ++position) {
    int r;
    do {
      r = lo + static_cast<int>(fraction(generator) * range);
      if (r > hi) r = hi;  // guards against a fraction rounded up to 1.0
    } while (used[r - lo]);
    used[r - lo] = true;
    result.push_back(r);
  }
  return result;
}

}  // namespace quellwyn::study
