// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/note_shapes.h"

#include <QTransform>

namespace quellwyn::artwork {

namespace {

constexpr qreal kStemLength = 3.3;
constexpr qreal kStemWeight = 0.13;
constexpr qreal kHeadReach = 0.58;  // from head centre to the outer edge of its stem

QPainterPath Head(QPointF centre, qreal space) {
  QPainterPath ellipse;
  ellipse.addEllipse(QPointF(0, 0), 0.62 * space, 0.43 * space);
  QTransform t;
  t.translate(centre.x(), centre.y());
  t.rotate(-22);
  return t.map(ellipse);
}

// Left edge of the stem and its far end, for a head at `head` and a stem of `length` spaces.
struct StemLine {
  qreal left;
  qreal end;
};

StemLine StemOf(QPointF head, qreal space, StemDirection dir, qreal length) {
  if (dir == StemDirection::kUp)
    return {head.x() + kHeadReach * space - kStemWeight * space, head.y() - length * space};
  return {head.x() - kHeadReach * space, head.y() + length * space};
}

QPainterPath StemPath(QPointF head, qreal space, StemDirection dir, qreal length) {
  const StemLine s = StemOf(head, space, dir, length);
  QPainterPath p;
  const qreal top = std::min(s.end, head.y()), bottom = std::max(s.end, head.y());
  p.addRect(QRectF(s.left, top, kStemWeight * space, bottom - top));
  return p;
}

QPainterPath Flag(qreal stemLeft, qreal stemEnd, qreal space, StemDirection dir) {
  return FlagAt(QPointF(stemLeft + kStemWeight * space / 2, stemEnd), space, dir);
}

}  // namespace

QPainterPath FlagAt(QPointF tip, qreal space, StemDirection stem) {
  // Drawn for an up-stem (hanging down from the top); a down-stem's flag is its mirror image
  // across the stem's end, climbing back up.
  QPainterPath flag;
  flag.moveTo(0, 0);
  flag.cubicTo(0.1, 1.0, 1.25, 1.2, 0.85, 2.7);
  flag.cubicTo(0.95, 1.8, 0.35, 1.45, 0, 1.25);
  flag.closeSubpath();
  QTransform t;
  t.translate(tip.x(), tip.y());
  t.scale(space, stem == StemDirection::kUp ? space : -space);
  return t.map(flag);
}

QPainterPath QuarterNote(QPointF head, qreal space, StemDirection stem) {
  QPainterPath p = Head(head, space);
  p.addPath(StemPath(head, space, stem, kStemLength));
  return p.simplified();
}

QPainterPath EighthNote(QPointF head, qreal space, StemDirection stem) {
  QPainterPath p = QuarterNote(head, space, stem);
  const StemLine s = StemOf(head, space, stem, kStemLength);
  p.addPath(Flag(s.left, s.end, space, stem));
  return p.simplified();
}

QPainterPath BeamedPair(QPointF firstHead, qreal space, qreal gap, qreal rise, StemDirection stem) {
  const QPointF second(firstHead.x() + gap * space, firstHead.y() - rise * space);
  // The second stem is shortened or lengthened so the beam keeps the slope of the heads.
  const qreal secondLength = kStemLength;
  QPainterPath p = Head(firstHead, space);
  p.addPath(Head(second, space));
  p.addPath(StemPath(firstHead, space, stem, kStemLength));
  p.addPath(StemPath(second, space, stem, secondLength));
  const StemLine a = StemOf(firstHead, space, stem, kStemLength);
  const StemLine b = StemOf(second, space, stem, secondLength);
  const qreal thick = (stem == StemDirection::kUp ? 0.5 : -0.5) * space;
  QPolygonF beam;
  beam << QPointF(a.left, a.end) << QPointF(b.left + kStemWeight * space, b.end)
       << QPointF(b.left + kStemWeight * space, b.end + thick) << QPointF(a.left, a.end + thick);
  p.addPolygon(beam);
  p.closeSubpath();
  return p.simplified();
}

}  // namespace quellwyn::artwork
