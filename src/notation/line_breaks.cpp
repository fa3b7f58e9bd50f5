// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/line_breaks.h"

#include <algorithm>
#include <limits>

namespace quellwyn::notation {
namespace {

// What a line costs: one for being a line, so no more are made than needed, and the square of
// the room it leaves, so that two half-empty lines cost more than two nearly full ones. The last
// line may end short, though not by much more than a third.
constexpr double kLine = 1;
constexpr double kSlack = 100;
constexpr double kLastFreeSlack = 0.35;
constexpr double kLastSlack = 400;

double CostOf(double used, double room, bool last) {
  const double slack = (room - used) / room;
  if (!last) return kLine + kSlack * slack * slack;
  const double beyond = std::max(0.0, slack - kLastFreeSlack);
  return kLine + kLastSlack * beyond * beyond + (slack < 0 ? kSlack * slack * slack : 0);
}

}  // namespace

std::vector<std::size_t> LineStarts(const BarWidths& widths, double room) {
  const std::size_t count = widths.first.size();
  if (count == 0) return {};
  room = std::max(room, 1.0);
  // best[j]: the least cost of setting bars 0..j-1 in lines; from[j]: where its last line starts.
  std::vector<double> best(count + 1, std::numeric_limits<double>::infinity());
  std::vector<std::size_t> from(count + 1, 0);
  best[0] = 0;
  for (std::size_t start = 0; start < count; ++start) {
    double used = widths.first[start];
    for (std::size_t end = start + 1; end <= count; ++end) {
      if (end > start + 1) used += widths.after[end - 1];
      if (end > start + 1 && used > room) break;
      const double cost = best[start] + CostOf(used, room, end == count);
      if (cost < best[end]) {
        best[end] = cost;
        from[end] = start;
      }
    }
  }
  std::vector<std::size_t> starts;
  for (std::size_t end = count; end > 0; end = from[end]) starts.push_back(from[end]);
  std::reverse(starts.begin(), starts.end());
  return starts;
}

}  // namespace quellwyn::notation
