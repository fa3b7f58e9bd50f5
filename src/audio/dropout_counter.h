// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

namespace quellwyn::audio {

// Counts a stream's dropouts as a player hears them, to tell whether the piano keeps up with its
// period. Misses close together are one break in the sound. A stall of the server itself (no
// period asked for a long while: a frozen server, a sink gone) is not the piano missing its
// deadline, and neither are the cycles the server rushes through right after it to catch up.
// Told on the stream's own thread; count() may be read from any.
class DropoutCounter {
 public:
  // Misses this close to the last one counted are the same break.
  static constexpr std::int64_t kSameBreakNs = 50'000'000;
  // No period asked for this long: the server stalled.
  static constexpr std::int64_t kStallNs = 250'000'000;
  // What follows a stall for this long is the server catching up.
  static constexpr std::int64_t kCatchUpNs = 1'000'000'000;

  // A period was asked for at `nowNs` (monotonic).
  void period(std::int64_t nowNs) noexcept {
    if (lastPeriodNs_ != 0 && nowNs - lastPeriodNs_ > kStallNs) catchUpUntilNs_ = nowNs + kCatchUpNs;
    lastPeriodNs_ = nowNs;
  }
  // The stream was paused meanwhile: the gap before the next period is no stall either.
  void resumed() noexcept { lastPeriodNs_ = 0; }
  // A period was missed at `nowNs`.
  void missed(std::int64_t nowNs) noexcept {
    if (nowNs < catchUpUntilNs_) return;
    if (lastCountedNs_ != 0 && nowNs - lastCountedNs_ < kSameBreakNs) return;
    lastCountedNs_ = nowNs;
    count_.fetch_add(1, std::memory_order_relaxed);
  }
  int count() const noexcept { return count_.load(std::memory_order_relaxed); }
  // A new stream: nothing counted yet. Not while a stream runs.
  void reset() noexcept {
    lastPeriodNs_ = catchUpUntilNs_ = lastCountedNs_ = 0;
    count_.store(0);
  }

 private:
  std::int64_t lastPeriodNs_ = 0;
  std::int64_t catchUpUntilNs_ = 0;
  std::int64_t lastCountedNs_ = 0;
  std::atomic<int> count_{0};
};

}  // namespace quellwyn::audio
