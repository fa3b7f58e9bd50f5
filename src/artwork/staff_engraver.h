// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace quellwyn::artwork {

enum class Clef { kBass, kTreble };

// Where a five-line staff sits on a picture, in logical pixels.
struct StaffFrame {
  qreal left = 0;         // left end of the lines
  qreal right = 0;        // right end of the lines
  qreal middleLineY = 0;  // centre of the third line
  qreal space = 8;        // distance between two lines
  qreal dpr = 1;          // device pixel ratio of the target, so lines land on whole pixels
};

// Engraves staff elements as a music typesetter would: evenly spaced lines of one weight, note
// heads exactly one space high, ledger lines reaching past the head on both sides.
// Steps count diatonic positions from the bottom line: 0 bottom line, 1 first space, 8 top line,
// negative below the staff.
class StaffEngraver {
 public:
  StaffEngraver(QPainter& painter, const StaffFrame& frame, const QColor& ink);

  qreal Space() const { return space_; }
  qreal LineThickness() const { return lineThickness_; }
  qreal StepY(int step) const;  // centre of a line or space
  qreal HeadWidth() const;
  qreal LedgerHalfLength() const;
  qreal SharpWidth() const { return space_; }

  void DrawLines() const;
  // Clef glyph with its left edge at x; returns the x of its right edge.
  qreal DrawClef(Clef clef, qreal x) const;
  void DrawNoteHead(qreal centreX, int step) const;
  void DrawLedgerLines(qreal centreX, int step) const;
  // Sharp sign centred on the step, with its right edge at rightX.
  void DrawSharp(qreal rightX, int step) const;

  // Outlines, for pictures that colour or stem their notes themselves.
  QPainterPath NoteHeadPath(qreal centreX, qreal centreY) const;
  QPainterPath SharpPath(qreal rightX, qreal centreY) const;
  QPainterPath ClefPath(Clef clef, qreal x) const;

 private:
  qreal Snap(qreal v) const;
  void FillLine(qreal x0, qreal x1, qreal centreY) const;

  QPainter& painter_;
  StaffFrame frame_;
  QColor ink_;
  qreal space_;          // whole device pixels, in logical units
  qreal lineThickness_;  // whole device pixels, in logical units
  qreal bottomLineCentre_;
};

}  // namespace quellwyn::artwork
