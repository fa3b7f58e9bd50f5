// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/dropout_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quellwyn::audio {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kPeriod = 2'700'000;  // 128 frames at 48 kHz, near enough

// A stretch of a stream's life: periods asked every 2.7 ms from `from` to `to`, and a miss at
// each of `misses` (all in ms); `resumedFirst` when the stream was paused just before.
struct Stretch {
  std::int64_t fromMs;
  std::int64_t toMs;
  std::vector<std::int64_t> missesMs;
  bool resumedFirst = false;
};

int Count(const std::vector<Stretch>& stretches) {
  DropoutCounter counter;
  for (const Stretch& s : stretches) {
    if (s.resumedFirst) counter.resumed();
    auto miss = s.missesMs.begin();
    for (std::int64_t t = s.fromMs * kMs; t <= s.toMs * kMs; t += kPeriod) {
      counter.period(t);
      for (; miss != s.missesMs.end() && *miss * kMs <= t; ++miss) counter.missed(t);
    }
  }
  return counter.count();
}

TEST(DropoutCounter, CountsTheBreaksAPlayerHearsAndNotTheServersStalls) {
  struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    int count;
  };
  const std::vector<Case> cases = {
      {"scattered misses", {{0, 1000, {100, 300, 500, 700}}}, 4},
      {"misses in a row are one break each 50 ms",
       {{0, 1000, {100, 103, 106, 109, 112, 115, 155, 158}}},
       2},
      {"the cycles rushed after a 2.5 s stall of the server",
       {{0, 1000, {}}, {3500, 5000, {3500, 3503, 3600, 4000, 4400}}},
       0},
      {"a miss once the server caught up", {{0, 1000, {}}, {3500, 6000, {5000}}}, 1},
      {"a pause is no stall", {{0, 1000, {}}, {31000, 32000, {31100, 31300}, true}}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(c.stretches), c.count) << c.what;
}

}  // namespace
}  // namespace quellwyn::audio
