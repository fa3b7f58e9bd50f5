// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/loudspeaker.h"

#include "artwork/canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quellwyn::artwork {

namespace {

void Disc(QPainter& p, QPointF c, qreal r, const QBrush& brush) {
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  p.drawEllipse(c, r, r);
}

void Paint(QPainter& p) {
  const QPointF c(kLoudspeakerSize.width() / 2.0, kLoudspeakerSize.height() / 2.0);
  const qreal outer = 88;

  // Soft shadow on the panel, as if the speaker stood a little off it.
  for (int i = 6; i >= 1; --i) Disc(p, c + QPointF(1.5, 3), outer + i * 0.9, QColor(40, 10, 70, 9));

  // Chrome mounting ring.
  QLinearGradient chrome(c.x() - outer, c.y() - outer, c.x() + outer, c.y() + outer);
  chrome.setColorAt(0.0, QColor(0xF4, 0xF1, 0xF8));
  chrome.setColorAt(0.45, QColor(0xA9, 0xA2, 0xB4));
  chrome.setColorAt(0.55, QColor(0xC8, 0xC2, 0xD2));
  chrome.setColorAt(1.0, QColor(0x5E, 0x57, 0x69));
  Disc(p, c, outer, chrome);
  QLinearGradient bevel(c.x() + outer, c.y() + outer, c.x() - outer, c.y() - outer);
  bevel.setColorAt(0.0, QColor(0xE8, 0xE4, 0xEE));
  bevel.setColorAt(1.0, QColor(0x4A, 0x44, 0x54));
  Disc(p, c, outer - 7, bevel);

  // Four screws on the ring.
  for (int k = 0; k < 4; ++k) {
    const qreal a = (45 + 90 * k) * M_PI / 180;
    const QPointF s = c + QPointF(std::cos(a), std::sin(a)) * (outer - 3.6);
    QRadialGradient head(s - QPointF(0.8, 0.8), 3);
    head.setColorAt(0, QColor(0xFA, 0xFA, 0xFC));
    head.setColorAt(1, QColor(0x6A, 0x64, 0x74));
    Disc(p, s, 2.6, head);
    p.setPen(QPen(QColor(0x3A, 0x34, 0x44), 0.8));
    p.drawLine(s - QPointF(1.5, -1.5), s + QPointF(1.5, -1.5));
  }

  // Rubber surround, lit from the upper left.
  const qreal surround = outer - 9;
  QRadialGradient rubber(c - QPointF(18, 22), surround * 1.25);
  rubber.setColorAt(0.0, QColor(0x5C, 0x55, 0x66));
  rubber.setColorAt(0.7, QColor(0x2A, 0x25, 0x31));
  rubber.setColorAt(1.0, QColor(0x14, 0x11, 0x18));
  Disc(p, c, surround, rubber);

  // Cone with faint concentric ribs.
  const qreal cone = surround - 12;
  QRadialGradient paper(c, cone);
  paper.setColorAt(0.0, QColor(0x16, 0x12, 0x1C));
  paper.setColorAt(0.55, QColor(0x2D, 0x26, 0x37));
  paper.setColorAt(1.0, QColor(0x3E, 0x35, 0x4B));
  Disc(p, c, cone, paper);
  p.setBrush(Qt::NoBrush);
  for (qreal r = cone - 6; r > 28; r -= 7) {
    p.setPen(QPen(QColor(255, 255, 255, 16), 1.2));
    p.drawEllipse(c, r, r);
  }
  // A dark seam where the cone meets the surround.
  p.setPen(QPen(QColor(0, 0, 0, 120), 1.4));
  p.drawEllipse(c, cone, cone);

  // Dust cap with a glossy highlight.
  const qreal cap = 24;
  QRadialGradient dome(c - QPointF(8, 9), cap * 1.5);
  dome.setColorAt(0.0, QColor(0x8E, 0x84, 0x9C));
  dome.setColorAt(0.5, QColor(0x3C, 0x34, 0x47));
  dome.setColorAt(1.0, QColor(0x15, 0x12, 0x19));
  Disc(p, c, cap, dome);
  QRadialGradient gloss(c - QPointF(8, 10), 10);
  gloss.setColorAt(0, QColor(255, 255, 255, 150));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  Disc(p, c - QPointF(8, 10), 10, gloss);

  // A wide sheen across the surround, upper left.
  QPainterPath sheen;
  sheen.addEllipse(c, surround - 2, surround - 2);
  QPainterPath cut;
  cut.addEllipse(c + QPointF(9, 11), surround - 4, surround - 4);
  QLinearGradient light(c.x() - surround, c.y() - surround, c.x(), c.y());
  light.setColorAt(0, QColor(255, 255, 255, 70));
  light.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(light);
  p.drawPath(sheen.subtracted(cut));
}

}  // namespace

QImage LoudspeakerImage(const QColor& panel, qreal dpr) {
  return PaintImage(kLoudspeakerSize, dpr, panel, Paint);
}

std::array<QImage, 2> LoudspeakerImages(const QColor& leftPanel, const QColor& rightPanel,
                                        qreal dpr) {
  if (!(dpr > 0)) dpr = 1.0;
  // The speaker does not depend on its panel: it is drawn once on a clear ground and laid on
  // each panel's colour, which halves what the two cost at start-up.
  const QImage speaker = PaintImage(kLoudspeakerSize, dpr, Qt::transparent, Paint);
  auto onPanel = [&](const QColor& panel) {
    return PaintImage(kLoudspeakerSize, dpr, panel,
                      [&](QPainter& p) { p.drawImage(QPointF(0, 0), speaker); });
  };
  return {onPanel(leftPanel), onPanel(rightPanel)};
}

}  // namespace quellwyn::artwork
