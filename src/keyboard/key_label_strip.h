// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace quellwyn::keyboard {

inline constexpr int kLabelStripWidth = 571;
inline constexpr int kLabelStripHeight = 115;
inline constexpr int kLabelCellWidth = 6;

// What the label of a white key says in numbered notation.
struct NoteLabel {
  int digit = 0;      // C 1, D 2, E 3, F 4, G 5, A 6, B 7
  int dotsAbove = 0;  // octaves above octave 4
  int dotsBelow = 0;  // octaves below octave 4
  bool red = false;   // middle C stands out
};

// The label of the white key of rank 0..51; a zero digit for any other rank.
NoteLabel LabelOfRank(int rank);

// The 571 x 115 strip of 24-bit label cells: cell k (columns 6k..6k+5) labels the white key of
// rank k, the rest of the strip is white. Drawn pixel by pixel: black ink, red for middle C.
QImage DrawLabelStrip();

}  // namespace quellwyn::keyboard
