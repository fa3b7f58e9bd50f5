// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>

namespace quellwyn::base {

// Nanoseconds of the monotonic clock: the one clock that notes, periods and the graph's deadlines
// are compared on. A read costs no system call, so the audio thread may take it.
inline std::int64_t MonotonicNs() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace quellwyn::base
