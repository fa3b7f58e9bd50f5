// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a picture of 简谱 back the way a person does, knowing nothing of how it was drawn: the
// marks of ink (connected dark pixels), what each one is by its shape (digits and signs matched
// against the face's own glyphs drawn alone, dots, lines across and up), and the light blue of
// the place. Sizes are found in the picture: any scale reads alike.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

namespace quellwyn::practice::testing {

struct Mark {
  QRect box;
  QColor color;        // of its darkest half, where the ink is solid
  QChar glyph = u'?';  // for digits, signs and letters: the glyph it is most like
};

struct NumberedReading {
  double digitHeight = 0;     // the usual height of a digit
  std::vector<Mark> digits;   // digits of the usual height
  std::vector<Mark> small;    // other glyphs smaller than a digit: signs, small numbers
  std::vector<Mark> dots;     // small round blobs
  std::vector<Mark> across;   // lines across: underlines, dashes, a fraction's line
  std::vector<Mark> upright;  // long lines up: bar lines, the line that starts a system
  std::vector<Mark> other;    // the brace, arcs, the heading's letters
  QRect place;                // the light blue band; empty if none

  // The digits in rows by their baselines, top to bottom, each left to right; with `inSystems`
  // only rows that bar lines pass through (not the heading).
  std::vector<std::vector<Mark>> DigitRows(bool inSystems = true) const;
  // The text of a row: its digits left to right.
  static QString TextOf(const std::vector<Mark>& row);

  // Octave dots above (+) or below (−) a digit, counted in its column and within reach.
  int OctaveOf(const Mark& digit) const;
  // Lines across under a digit, above its dots below.
  int UnderlinesOf(const Mark& digit) const;
  std::vector<Mark> UnderlinesUnder(const Mark& digit) const;
  // A small glyph just left of a digit, in its upper half: its sign; '\0' if none.
  QChar SignOf(const Mark& digit) const;
  // Lines across at the middle height of a row of digits, between x0 and x1.
  int DashesBetween(const std::vector<Mark>& row, int x0, int x1) const;
  // Dots at the middle height of a row of digits, between x0 and x1.
  int MiddleDotsBetween(const std::vector<Mark>& row, int x0, int x1) const;

  // Bar lines of each system, top to bottom: the x of each line that ends a bar (a double line
  // counts once), without the line that starts the system.
  struct System {
    int top = 0, bottom = 0;  // of its bar lines
    std::vector<int> barLines;
    bool endsDouble = false;  // its last line is a thin one and a thick one
  };
  std::vector<System> Systems() const;
};

NumberedReading ReadNumbered(const QImage& picture);

}  // namespace quellwyn::practice::testing
