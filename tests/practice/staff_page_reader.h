// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a page of grand staves back from its pixels, as a person would: where the staves are,
// and on which line or space each note head sits, left to right. Knows nothing of how the page
// was drawn.

#include <QImage>
#include <vector>

namespace quellwyn::practice::testing {

struct ReadHead {
  double x = 0, y = 0;
  double step = 0;  // 0 the bottom line, 8 the top; fractional where it is off the grid
};

struct ReadStaff {
  std::vector<double> lines;  // centres, top to bottom
  std::vector<std::pair<int, int>> lineRows;  // each line's first and last row
  double space = 0;
  double left = 0, right = 0;  // where the lines run
  double BottomLine() const { return lines.back(); }
  std::vector<ReadHead> heads;  // left to right (a chord's low to high)
};

struct ReadPage {
  std::vector<ReadStaff> staves;  // top to bottom: treble, bass, treble, bass, ...
};

// Note heads, filled or hollow, right of each staff's clef and signatures; staves are five long
// evenly spread lines.
ReadPage ReadStaffPage(const QImage& page);

// The dark pixels in a box, for what stands beside a head (signs, ties, stems).
int DarkPixels(const QImage& page, int x0, int y0, int x1, int y1);

}  // namespace quellwyn::practice::testing
