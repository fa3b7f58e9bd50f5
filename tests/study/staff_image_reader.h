// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a rendered staff picture back the way a person would: where the five lines are, where
// the note head sits, how many ledger lines it has and what stands in front of it. Knows
// nothing of how the picture was drawn.

#include <QImage>
#include <optional>
#include <vector>

namespace quellwyn::study::testing {

struct Run {
  int start = 0;  // first dark pixel
  int end = 0;    // last dark pixel
  double Centre() const { return (start + end) / 2.0; }
  int Length() const { return end - start + 1; }
};

struct StaffReading {
  std::vector<double> lineCentres;  // top to bottom
  std::vector<int> lineThickness;
  double space = 0;               // mean distance between lines
  double headX = 0, headY = 0;    // centre of the note head
  int solidBlobsRightOfClef = 0;  // filled shapes in the right two thirds: the head alone
  double headWidth = 0;           // measured a quarter space above the centre
  double headHeight = 0;          // dark run through the centre, lines touching it included
  int ledgersRight = 0, ledgersLeft = 0;
  bool ledgerStopsShort = true;    // nothing outside the staff 1.6 spaces right of the head
  std::vector<Run> strokesBefore;  // tall vertical strokes in front of the head
  double StepOfHead() const;       // 0 bottom line, 8 top line, fractional if off the grid
};

// Empty when the picture does not hold five evenly spread long lines and a note head.
std::optional<StaffReading> ReadStaff(const QImage& picture);

}  // namespace quellwyn::study::testing
