// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/verdict_decoration.h"

#include "artwork/canvas.h"
#include "artwork/note_shapes.h"
#include "artwork/palette.h"

#include <QPainter>

namespace quellwyn::artwork {

namespace {

// Draws a gold-rimmed disc and then a beamed pair of notes over it, on a 32-unit square; the image
// and pixmap functions both paint through it, so their pictures match.
void Paint(QPainter& p, int index) {
  const qreal s = kVerdictDecorationSize;
  // Maps x to 32 - x, so 10.5 lands at 21.5 and the off-centre highlight changes sides too; any
  // other index draws unmirrored.
  if (index == 1) {
    p.translate(s, 0);
    p.scale(-1, 1);
  }
  // Half the 1.2 rim falls outside the disc, so this inset keeps it 0.9 clear of the edge.
  const QRectF disc(1.5, 1.5, s - 3, s - 3);
  QRadialGradient glow(disc.center() - QPointF(5, 6), s * 0.75);
  glow.setColorAt(0, QColor(255, 250, 232));
  glow.setColorAt(1, palette::GoldLight());
  p.setPen(QPen(palette::Gold().darker(115), 1.2));
  p.setBrush(glow);
  p.drawEllipse(disc);
  // Without this the notes would get the rim's outline.
  p.setPen(Qt::NoPen);
  QLinearGradient ink(0, 6, 0, 26);
  ink.setColorAt(0, palette::NoteColor(4));
  ink.setColorAt(1, palette::NoteColor(3));
  p.setBrush(ink);
  p.drawPath(BeamedPair(QPointF(10.5, 22.5), 4.2, 2.5, 0.7));
}

}  // namespace

QImage VerdictDecorationImage(int index, qreal dpr) {
  return PaintImage(QSize(kVerdictDecorationSize, kVerdictDecorationSize), dpr, Qt::transparent,
                    [&](QPainter& p) { Paint(p, index); });
}

QPixmap VerdictDecoration(int index, qreal dpr) {
  return PaintPixmap(QSize(kVerdictDecorationSize, kVerdictDecorationSize), dpr, Qt::transparent,
                     [&](QPainter& p) { Paint(p, index); });
}

}  // namespace quellwyn::artwork
