// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/staff_engraver.h"

#include "artwork/drawn_clefs.h"
#include "artwork/music_font.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace quellwyn::artwork {

namespace {

// Proportions in staff spaces, after the usual engraving defaults.
constexpr qreal kLineWeight = 0.10;
constexpr qreal kHeadTiltDegrees = 22;
constexpr qreal kHeadAxisRatio = 0.70;  // minor / major axis of the head ellipse
constexpr qreal kLedgerExtension = 0.36;

// Major semi-axis of a head ellipse whose tilted outline is exactly one space high.
qreal HeadSemiMajor() {
  const qreal t = kHeadTiltDegrees * M_PI / 180.0;
  const qreal s = std::sin(t), c = std::cos(t);
  return 0.5 / std::sqrt(s * s + kHeadAxisRatio * kHeadAxisRatio * c * c);
}

qreal HeadHalfWidth() {
  const qreal t = kHeadTiltDegrees * M_PI / 180.0;
  const qreal a = HeadSemiMajor(), b = a * kHeadAxisRatio;
  return std::sqrt(a * a * std::cos(t) * std::cos(t) + b * b * std::sin(t) * std::sin(t));
}

}  // namespace

StaffEngraver::StaffEngraver(QPainter& painter, const StaffFrame& frame, const QColor& ink)
    : painter_(painter), frame_(frame), ink_(ink) {
  if (!(frame_.dpr > 0)) frame_.dpr = 1;
  const qreal dpr = frame_.dpr;
  const qreal spaceDevice = std::max<qreal>(2, std::round(frame_.space * dpr));
  const qreal lineDevice = std::max<qreal>(1, std::round(kLineWeight * frame_.space * dpr));
  space_ = spaceDevice / dpr;
  lineThickness_ = lineDevice / dpr;
  // The bottom line's top edge sits on a device pixel row, so every line is crisp.
  const qreal middleTop = std::round((frame_.middleLineY - lineThickness_ / 2) * dpr) / dpr;
  bottomLineCentre_ = middleTop + 2 * space_ + lineThickness_ / 2;
}

qreal StaffEngraver::Snap(qreal v) const {
  return std::round(v * frame_.dpr) / frame_.dpr;
}

qreal StaffEngraver::StepY(int step) const {
  return bottomLineCentre_ - step * space_ / 2;
}

qreal StaffEngraver::HeadWidth() const {
  return 2 * HeadHalfWidth() * space_;
}

qreal StaffEngraver::LedgerHalfLength() const {
  return (HeadHalfWidth() + kLedgerExtension) * space_;
}

void StaffEngraver::FillLine(qreal x0, qreal x1, qreal centreY) const {
  painter_.fillRect(QRectF(QPointF(Snap(x0), centreY - lineThickness_ / 2),
                           QPointF(Snap(x1), centreY + lineThickness_ / 2)),
                    ink_);
}

void StaffEngraver::DrawLines() const {
  for (int line = 0; line < 5; ++line) FillLine(frame_.left, frame_.right, StepY(2 * line));
}

QPainterPath StaffEngraver::ClefPath(Clef clef, qreal x) const {
  const MusicFont font(space_);
  QPainterPath glyph =
      font.Glyph(clef == Clef::kTreble ? MusicFont::kTrebleClef : MusicFont::kBassClef);
  // A staff without its clef cannot be read, so a missing face gets drawn clefs instead.
  if (glyph.isEmpty())
    glyph = clef == Clef::kTreble ? DrawnTrebleClef(space_) : DrawnBassClef(space_);
  const QRectF box = glyph.boundingRect();
  return glyph.translated(x - box.left(), StepY(0));
}

qreal StaffEngraver::DrawClef(Clef clef, qreal x) const {
  const QPainterPath path = ClefPath(clef, x);
  painter_.fillPath(path, ink_);
  return path.isEmpty() ? x : path.boundingRect().right();
}

QPainterPath StaffEngraver::NoteHeadPath(qreal centreX, qreal centreY) const {
  const qreal a = HeadSemiMajor() * space_;
  const qreal b = a * kHeadAxisRatio;
  QPainterPath ellipse;
  ellipse.addEllipse(QPointF(0, 0), a, b);
  QTransform t;
  t.translate(centreX, centreY);
  t.rotate(-kHeadTiltDegrees);
  return t.map(ellipse);
}

void StaffEngraver::DrawNoteHead(qreal centreX, int step) const {
  painter_.fillPath(NoteHeadPath(centreX, StepY(step)), ink_);
}

void StaffEngraver::DrawLedgerLines(qreal centreX, int step) const {
  const qreal half = LedgerHalfLength();
  for (int s = -2; s >= step; s -= 2) FillLine(centreX - half, centreX + half, StepY(s));
  for (int s = 10; s <= step; s += 2) FillLine(centreX - half, centreX + half, StepY(s));
}

QPainterPath StaffEngraver::SharpPath(qreal rightX, qreal centreY) const {
  // Built in staff spaces around the sign's centre, then placed.
  const qreal w = 1.0;      // overall width
  const qreal stem = 0.13;  // vertical stroke weight
  const qreal beam = 0.40;  // sloped stroke weight, measured vertically
  const qreal rise = 0.30;  // how much a beam climbs across the sign
  const qreal stemX[2] = {0.27, 0.73};
  QPainterPath p;
  p.setFillRule(Qt::WindingFill);
  // The left stroke hangs lower than the right one, as in engraved sharps.
  p.addRect(QRectF(stemX[0] - stem / 2, -1.22, stem, 2.66));
  p.addRect(QRectF(stemX[1] - stem / 2, -1.44, stem, 2.66));
  for (qreal cy : {-0.50, 0.50}) {
    QPolygonF beamShape;
    beamShape << QPointF(0, cy + rise / 2 - beam / 2) << QPointF(w, cy - rise / 2 - beam / 2)
              << QPointF(w, cy - rise / 2 + beam / 2) << QPointF(0, cy + rise / 2 + beam / 2);
    p.addPolygon(beamShape);
    p.closeSubpath();
  }
  QTransform t;
  t.translate(rightX - w * space_, centreY);
  t.scale(space_, space_);
  return t.map(p).simplified();
}

void StaffEngraver::DrawSharp(qreal rightX, int step) const {
  painter_.fillPath(SharpPath(rightX, StepY(step)), ink_);
}

}  // namespace quellwyn::artwork
