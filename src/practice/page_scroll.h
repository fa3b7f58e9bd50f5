// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace quellwyn::practice {

// How far down a page of systems (lines of music, stacked) the view stands for the place to be
// in the system `current`: that system at the top, so that the next one is in view below it, as
// far as the page goes. A page shorter than the view stands at 0.
double PageOffsetFor(std::span<const double> systemTops, double pageHeight, double viewHeight,
                     int current);

// A page that glides to a new offset rather than jumping, so the eye keeps its place: eased in
// and out over kGlideNs.
class PageScroll {
 public:
  static constexpr std::int64_t kGlideNs = 300'000'000;

  void GlideTo(double offset, std::int64_t nowNs);
  void JumpTo(double offset);
  double OffsetAt(std::int64_t nowNs) const;
  double Target() const { return to_; }
  bool GlidingAt(std::int64_t nowNs) const { return nowNs - startNs_ < kGlideNs && from_ != to_; }

 private:
  double from_ = 0;
  double to_ = 0;
  std::int64_t startNs_ = 0;
};

}  // namespace quellwyn::practice
