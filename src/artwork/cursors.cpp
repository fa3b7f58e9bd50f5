// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/cursors.h"

#include "artwork/canvas.h"
#include "artwork/note_shapes.h"
#include "artwork/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quellwyn::artwork {

namespace {

void DrawArrow(QPainter& p) {
  QPainterPath arrow;
  // The tip has to stay at (1, 1), the point kCursorHotSpot names, or clicks would land beside
  // where the arrow points.
  arrow.moveTo(1, 1);
  arrow.lineTo(1, 19);
  arrow.lineTo(5.6, 14.8);
  arrow.lineTo(8.8, 21.6);
  arrow.lineTo(11.6, 20.3);
  arrow.lineTo(8.5, 13.6);
  arrow.lineTo(14.4, 13.6);
  arrow.closeSubpath();
  p.setPen(QPen(palette::Ink(), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

// A round badge at the bottom right, where it never hides what the arrow points at.
QRectF DrawBadge(QPainter& p) {
  const QRectF badge(15, 15, 16, 16);
  // The light centre sits up and to the left of the badge's middle, like a highlight. The far edge
  // of the disc is about 11.6 away, so radius 12 brings it almost to the full dark colour.
  QRadialGradient fill(badge.center() - QPointF(3, 3), 12);
  fill.setColorAt(0, palette::Purple().lighter(125));
  fill.setColorAt(1, palette::DeepPurple());
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(fill);
  // The inset is half the 1.2 pen width, which keeps the white outline inside the badge rectangle.
  // Callers get the full rectangle back and place their symbols from its corner.
  p.drawEllipse(badge.adjusted(0.6, 0.6, -0.6, -0.6));
  return badge;
}

void PaintPicShowCursor(QPainter& p) {
  DrawArrow(p);
  const QRectF badge = DrawBadge(p);
  // Three white keys with two black keys between them.
  const QRectF keys(badge.left() + 3.5, badge.top() + 4.5, 9, 7);
  p.setPen(QPen(palette::DeepPurple(), 0.6));
  p.setBrush(Qt::white);
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(keys.left() + i * 3, keys.top(), 3, keys.height()));
  p.setPen(Qt::NoPen);
  p.setBrush(palette::Ink());
  // Starting at 1 visits just the two inner boundaries between white keys. The first lies at x =
  // 21.5, so its black key runs from 20.6 to 22.4, centred on the line.
  for (int i = 1; i < 3; ++i) p.drawRect(QRectF(keys.left() + i * 3 - 0.9, keys.top(), 1.8, 4.2));
}

void PaintVerdictCursor(QPainter& p) {
  DrawArrow(p);
  const QRectF badge = DrawBadge(p);
  p.setPen(Qt::NoPen);
  p.setBrush(palette::GoldLight());
  p.drawPath(EighthNote(QPointF(badge.left() + 6.2, badge.top() + 11.2), 2.4));
  // Two short sound arcs: the note will be heard.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 0.9, Qt::SolidLine, Qt::RoundCap));
  const QPointF c(badge.left() + 9.5, badge.top() + 7.5);
  // Both arcs share one centre and open to the right, the inner with radius 2.5 and the outer with
  // 4.5.
  p.drawArc(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5), -50 * 16, 100 * 16);
  p.drawArc(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9), -45 * 16, 90 * 16);
}

QCursor MakeCursor(const QImage& image, qreal dpr) {
  QPixmap pixmap = QPixmap::fromImage(image);
  // This fallback matches the one in PaintImage, so a zero or negative dpr gives the same ratio in
  // both places. The dpr passed in must be the one the image was drawn with, or the pointer would
  // show at the wrong size.
  pixmap.setDevicePixelRatio(dpr > 0 ? dpr : 1.0);
  // Hot spot in logical pixels; Qt scales it with the pixmap's ratio.
  return QCursor(pixmap, kCursorHotSpot, kCursorHotSpot);
}

}  // namespace

QImage PicShowCursorImage(qreal dpr) {
  return PaintImage(QSize(kCursorSize, kCursorSize), dpr, Qt::transparent, PaintPicShowCursor);
}

QImage VerdictPictureCursorImage(qreal dpr) {
  return PaintImage(QSize(kCursorSize, kCursorSize), dpr, Qt::transparent, PaintVerdictCursor);
}

QCursor PicShowCursor(qreal dpr) {
  return MakeCursor(PicShowCursorImage(dpr), dpr);
}

QCursor VerdictPictureCursor(qreal dpr) {
  return MakeCursor(VerdictPictureCursorImage(dpr), dpr);
}

}  // namespace quellwyn::artwork
