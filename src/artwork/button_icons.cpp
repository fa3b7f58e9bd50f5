// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/button_icons.h"

#include "artwork/canvas.h"
#include "artwork/painted_icon.h"
#include "artwork/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace quellwyn::artwork {

namespace {

// Both drawings use a 24-unit grid, scaled to the box.
void ToGrid(QPainter& p, const QRectF& box) {
  // The shorter side sets the scale, which keeps the drawing square and centred: a 48 x 24 box
  // gives side 24, a shift of 12 to the right and a scale of 1. The shift precedes the scale
  // because it is measured in box units, not grid units.
  const qreal side = std::min(box.width(), box.height());
  p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  p.scale(side / 24.0, side / 24.0);
}

void DrawBadge(QPainter& p, bool plus) {
  const QRectF disc(14.2, 14.2, 9.4, 9.4);
  // Knock a gap out of whatever lies under the badge, so it reads on any button colour.
  p.save();
  // Clear mode turns the covered pixels transparent whatever the brush colour, so black serves
  // only as coverage. The restore below must come before the badge is drawn, or the badge would
  // erase as well.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(disc.adjusted(-1.6, -1.6, 1.6, 1.6));
  p.restore();
  p.setPen(QPen(palette::DeepPurple(), 1.3));
  p.setBrush(plus ? QColor(0x2F, 0xA8, 0x4F) : QColor(0xE0, 0x4A, 0x3C));
  p.drawEllipse(disc);
  p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = disc.center();
  p.drawLine(QPointF(c.x() - 2.6, c.y()), QPointF(c.x() + 2.6, c.y()));
  if (plus) p.drawLine(QPointF(c.x(), c.y() - 2.6), QPointF(c.x(), c.y() + 2.6));
}

void PaintTempo(QPainter& p, const QRectF& box, int index) {
  p.save();
  ToGrid(p, box);
  // Metronome body: a tapering case on a foot.
  QPainterPath body;
  body.moveTo(7.6, 2.2);
  body.lineTo(11.4, 2.2);
  body.lineTo(15.6, 19.2);
  body.lineTo(3.4, 19.2);
  body.closeSubpath();
  QLinearGradient wood(0, 2, 0, 20);
  wood.setColorAt(0, palette::Purple());
  wood.setColorAt(1, palette::DeepPurple());
  p.setPen(QPen(palette::DeepPurple(), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(wood);
  p.drawPath(body);
  p.setBrush(palette::DeepPurple());
  p.drawRoundedRect(QRectF(2.2, 19.0, 14.6, 2.6), 1, 1);
  // Scale window and pendulum; the pendulum leans the way of the change.
  p.setPen(Qt::NoPen);
  p.setBrush(palette::Lavender());
  QPainterPath face;
  face.moveTo(8.3, 5.0);
  face.lineTo(10.7, 5.0);
  face.lineTo(13.0, 16.8);
  face.lineTo(6.0, 16.8);
  face.closeSubpath();
  p.drawPath(face);
  const QPointF pivot(9.5, 16.4);
  // Index 1 leans the pendulum right, any other index left.
  const QPointF tip = index == 1 ? QPointF(13.6, 3.0) : QPointF(6.6, 4.0);
  p.setPen(QPen(palette::Ink(), 1.3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(pivot, tip);
  // The weight sits at a fraction of the way from pivot to tip. A metronome beats faster with its
  // weight lower: index 1 puts it at about (11.3, 10.4), the slower button at about (7.5, 7.7),
  // higher up the rod.
  const QPointF weight = pivot + (tip - pivot) * (index == 1 ? 0.45 : 0.7);
  p.setPen(Qt::NoPen);
  p.setBrush(palette::Gold());
  p.drawRoundedRect(QRectF(weight.x() - 1.6, weight.y() - 1.2, 3.2, 2.4), 0.6, 0.6);
  // The badge goes last because it clears what lies beneath it, and before the restore because its
  // coordinates are in grid units.
  DrawBadge(p, index == 1);
  p.restore();
}

void PaintVolume(QPainter& p, const QRectF& box, int index) {
  p.save();
  ToGrid(p, box);
  QPainterPath speaker;
  speaker.moveTo(2.0, 8.4);
  speaker.lineTo(6.0, 8.4);
  speaker.lineTo(11.4, 3.6);
  speaker.lineTo(11.4, 20.4);
  speaker.lineTo(6.0, 15.6);
  speaker.lineTo(2.0, 15.6);
  speaker.closeSubpath();
  QLinearGradient fill(0, 3, 0, 21);
  fill.setColorAt(0, palette::Purple());
  fill.setColorAt(1, palette::DeepPurple());
  p.setPen(QPen(palette::DeepPurple(), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(speaker);
  // Sound waves: one for the quieter button, three for the louder.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(palette::DeepPurple(), 1.5, Qt::SolidLine, Qt::RoundCap));
  const QPointF c(11.4, 12.0);
  const int waves = index == 1 ? 3 : 1;
  for (int w = 0; w < waves; ++w) {
    // Radii are 3.6, 6.9 and 10.2, so the widest wave reaches x = 21.6 and stays within the
    // 24-unit grid.
    const qreal r = 3.6 + 3.3 * w;
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock;
    // starting at -40 and sweeping 80 centres the wave on the speaker's axis. The badge's gap then
    // cuts the lower ends of the two outer waves.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
  }
  DrawBadge(p, index == 1);
  p.restore();
}

}  // namespace

QIcon TempoIcon(int index) {
  return PaintedIcon([index](QPainter& p, const QRectF& box) { PaintTempo(p, box, index); });
}

QIcon VolumeIcon(int index) {
  return PaintedIcon([index](QPainter& p, const QRectF& box) { PaintVolume(p, box, index); });
}

QImage TempoIconImage(int index, int size, qreal dpr) {
  // Capturing by reference is enough here, as PaintImage calls the painter before it returns; the
  // icon functions above copy the index into their closure instead.
  return PaintImage(QSize(size, size), dpr, Qt::transparent,
                    [&](QPainter& p) { PaintTempo(p, QRectF(0, 0, size, size), index); });
}

QImage VolumeIconImage(int index, int size, qreal dpr) {
  return PaintImage(QSize(size, size), dpr, Qt::transparent,
                    [&](QPainter& p) { PaintVolume(p, QRectF(0, 0, size, size), index); });
}

}  // namespace quellwyn::artwork
