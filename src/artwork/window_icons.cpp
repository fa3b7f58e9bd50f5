// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/window_icons.h"

#include "artwork/canvas.h"
#include "artwork/note_shapes.h"
#include "artwork/painted_icon.h"
#include "artwork/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace quellwyn::artwork {

namespace {

// Both icons share a rounded purple tile drawn on a 32-unit grid.
void DrawTile(QPainter& p) {
  const QRectF tile(1, 1, 30, 30);
  QLinearGradient fill(0, 1, 0, 31);
  fill.setColorAt(0, QColor(0x9B, 0x6C, 0xE0));
  fill.setColorAt(1, QColor(0x4A, 0x2A, 0x86));
  p.setPen(QPen(QColor(0x2E, 0x1A, 0x55), 0.8));
  p.setBrush(fill);
  p.drawRoundedRect(tile.adjusted(0.4, 0.4, -0.4, -0.4), 6.5, 6.5);
}

// White keys across `area`, with black keys where a piano has them (C D E | F G A B pattern,
// starting on C).
void DrawKeys(QPainter& p, const QRectF& area, int whiteKeys, qreal blackDepth, qreal stroke) {
  const qreal w = area.width() / whiteKeys;
  QPainterPath whites;
  whites.addRoundedRect(area, 1.2, 1.2);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(whites);
  p.setPen(QPen(QColor(0x5A, 0x4A, 0x70), stroke));
  for (int i = 1; i < whiteKeys; ++i)
    p.drawLine(QPointF(area.left() + i * w, area.top()),
               QPointF(area.left() + i * w, area.bottom()));
  p.setPen(Qt::NoPen);
  p.setBrush(palette::Ink());
  for (int i = 1; i < whiteKeys; ++i) {
    const int degree = i % 7;  // boundary after C, D, F, G, A carries a black key
    if (degree == 3 || degree == 0) continue;
    p.drawRoundedRect(QRectF(area.left() + i * w - w * 0.32, area.top() - 0.2, w * 0.64,
                             area.height() * blackDepth),
                      0.5, 0.5);
  }
}

void PaintMainIcon(QPainter& p, const QRectF& box) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 32.0, box.height() / 32.0);
  DrawTile(p);
  const bool detailed = box.width() >= 40;
  const int lines = detailed ? 5 : 3;
  const qreal top = detailed ? 5.2 : 6.0;
  const qreal gap = detailed ? 2.2 : 3.4;
  p.setPen(QPen(QColor(255, 255, 255, 220), detailed ? 0.55 : 0.9));
  for (int i = 0; i < lines; ++i)
    p.drawLine(QPointF(4.5, top + i * gap), QPointF(27.5, top + i * gap));
  p.setPen(Qt::NoPen);
  p.setBrush(palette::GoldLight());
  // Notes a little larger than the staff would give them, so they read at icon size.
  const qreal space = detailed ? 2.7 : 2.6;
  p.drawPath(
      BeamedPair(QPointF(9.5, top + (lines - 1) * gap - 0.2), space, 2.6, detailed ? 1.0 : 0.6));
  p.setBrush(palette::Gold());
  p.drawPath(QuarterNote(QPointF(22.5, top + gap * (detailed ? 2.5 : 1.5)), space));
  DrawKeys(p, QRectF(4.5, 19.2, 23, 9.3), 6, 0.58, detailed ? 0.35 : 0.6);
  p.restore();
}

void PaintHelpIcon(QPainter& p, const QRectF& box) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 32.0, box.height() / 32.0);
  DrawTile(p);
  DrawKeys(p, QRectF(4.0, 6.0, 24, 20), 5, 0.6, box.width() >= 40 ? 0.4 : 0.7);
  p.restore();
}

}  // namespace

QIcon MainWindowIcon() {
  return PaintedIcon(PaintMainIcon);
}
QIcon HelpWindowIcon() {
  return PaintedIcon(PaintHelpIcon);
}

QImage MainWindowIconImage(int size, qreal dpr) {
  return PaintImage(QSize(size, size), dpr, Qt::transparent,
                    [&](QPainter& p) { PaintMainIcon(p, QRectF(0, 0, size, size)); });
}

QImage HelpWindowIconImage(int size, qreal dpr) {
  return PaintImage(QSize(size, size), dpr, Qt::transparent,
                    [&](QPainter& p) { PaintHelpIcon(p, QRectF(0, 0, size, size)); });
}

}  // namespace quellwyn::artwork
