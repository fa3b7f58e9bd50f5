// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/page_scroll.h"

#include <algorithm>

namespace quellwyn::practice {

double PageOffsetFor(std::span<const double> systemTops, double pageHeight, double viewHeight,
                     int current) {
  if (systemTops.empty()) return 0;
  const auto index = static_cast<std::size_t>(std::clamp<int>(current, 0, int(systemTops.size()) - 1));
  // Stops the page's end at the view's bottom: page 1000, view 400 gives 600, so a system at 800
  // stands at 600.
  const double lowest = std::max(0.0, pageHeight - viewHeight);
  return std::clamp(systemTops[index], 0.0, lowest);
}

void PageScroll::GlideTo(double offset, std::int64_t nowNs) {
  // Render passes the same target frame after frame; restarting the time for it would hold the
  // glide at its start.
  if (offset == to_) return;
  // Taken before to_ and startNs_ change, so a new target in mid-glide goes on from there.
  from_ = OffsetAt(nowNs);
  to_ = offset;
  startNs_ = nowNs;
}

void PageScroll::JumpTo(double offset) {
  from_ = to_ = offset;
  startNs_ = 0;
}

double PageScroll::OffsetAt(std::int64_t nowNs) const {
  const double t = std::clamp(double(nowNs - startNs_) / double(kGlideNs), 0.0, 1.0);
  const double eased = t * t * (3 - 2 * t);
  return from_ + (to_ - from_) * eased;
}

}  // namespace quellwyn::practice
