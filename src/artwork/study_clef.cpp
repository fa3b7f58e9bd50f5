// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/study_clef.h"

#include "artwork/canvas.h"
#include "artwork/palette.h"

#include <QPainter>

namespace quellwyn::artwork {

namespace {

void Paint(QPainter& p, Clef clef) {
  const QRectF card(0.5, 0.5, kStudyClefSize.width() - 1, kStudyClefSize.height() - 1);
  p.setPen(QPen(palette::Purple(), 1));
  p.setBrush(palette::Paper());
  p.drawRoundedRect(card, 4, 4);

  StaffFrame frame;
  frame.left = 3;
  frame.right = kStudyClefSize.width() - 3;
  frame.middleLineY = kStudyClefSize.height() / 2.0;
  frame.space = 7;
  frame.dpr = p.device()->devicePixelRatioF();
  const StaffEngraver staff(p, frame, palette::Ink());
  staff.DrawLines();
  // Centre the clef on the card.
  const QPainterPath glyph = staff.ClefPath(clef, 0);
  const qreal x = (kStudyClefSize.width() - glyph.boundingRect().width()) / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(palette::Ink());
  p.drawPath(glyph.translated(x, 0));
}

}  // namespace

QImage StudyClefImage(Clef clef, qreal dpr) {
  return PaintImage(kStudyClefSize, dpr, Qt::transparent, [&](QPainter& p) { Paint(p, clef); });
}

QPixmap StudyClefPicture(Clef clef, qreal dpr) {
  return PaintPixmap(kStudyClefSize, dpr, Qt::transparent, [&](QPainter& p) { Paint(p, clef); });
}

}  // namespace quellwyn::artwork
