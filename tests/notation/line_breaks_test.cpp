// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/line_breaks.h"

#include <gtest/gtest.h>

#include <random>

namespace quellwyn::notation {
namespace {

// Bars of the given widths, each with a header of `header` when it starts a line.
BarWidths Bars(const std::vector<double>& widths, double header = 0) {
  BarWidths bars;
  for (const double w : widths) {
    bars.first.push_back(header + w);
    bars.after.push_back(w);
  }
  return bars;
}

TEST(LineStarts, LinesAreSetTogether) {
  struct Case {
    const char* name;
    BarWidths bars;
    double room;
    std::vector<std::size_t> starts;
  } cases[] = {
      {"no bars", Bars({}), 10, {}},
      {"all on one line", Bars({1, 1, 1, 1, 1}), 10, {0}},
      // A first fit gives 4, 4 and 1.
      {"no bar left alone on the last line", Bars({1, 1, 1, 1, 1, 1, 1, 1, 1}), 4, {0, 3, 6}},
      {"a last line well started stays", Bars({1, 1, 1, 1, 1, 1, 1}), 4, {0, 4}},
      {"a bar wider than the line stands alone", Bars({1, 5, 1}), 3, {0, 1, 2}},
      // With the header, two bars of 1.5 no longer fit a line of 4.
      {"the header counts on each line", Bars({1.5, 1.5, 1.5, 1.5}, 1.5), 4, {0, 1, 2, 3}},
      {"the header counts on each line, once", Bars({1, 1, 1, 1}, 1), 4, {0, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(LineStarts(c.bars, c.room), c.starts) << c.name;
}

TEST(LineStarts, EveryLineFitsAndNoneIsEmpty) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> width(0.5, 6);
  for (int round = 0; round < 200; ++round) {
    std::vector<double> widths(std::size_t(random() % 60 + 1));
    for (double& w : widths) w = width(random);
    const BarWidths bars = Bars(widths, 2);
    const double room = 12;
    const std::vector<std::size_t> starts = LineStarts(bars, room);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), 0u);
    for (std::size_t l = 0; l < starts.size(); ++l) {
      const std::size_t end = l + 1 < starts.size() ? starts[l + 1] : widths.size();
      ASSERT_LT(starts[l], end) << "round " << round;
      double used = bars.first[starts[l]];
      for (std::size_t b = starts[l] + 1; b < end; ++b) used += bars.after[b];
      if (end - starts[l] > 1) {
        EXPECT_LE(used, room) << "round " << round << " line " << l;
      }
    }
  }
}

}  // namespace
}  // namespace quellwyn::notation
