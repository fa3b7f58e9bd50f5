// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

// Where a page of whole bars breaks into lines. A first fit leaves the last line with a bar or
// two where the others are full; the breaks are chosen together instead, so that every line is
// near full and the last at least well started, as an engraver sets them.
namespace quellwyn::notation {

struct BarWidths {
  std::vector<double> first;  // each bar's width as a line's first bar, its line's header with it
  std::vector<double> after;  // after another bar: with a signature change it writes, if any
};

// Each line's first bar, from 0, for lines `room` wide. A bar wider than a line has one alone.
std::vector<std::size_t> LineStarts(const BarWidths& widths, double room);

}  // namespace quellwyn::notation
