// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/keyboard_strip.h"

#include "artwork/canvas.h"
#include "artwork/note_shapes.h"
#include "artwork/palette.h"
#include "artwork/staff_engraver.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace quellwyn::artwork {

namespace {

constexpr qreal kW = kKeyboardStripSize.width();
constexpr qreal kH = kKeyboardStripSize.height();
constexpr qreal kFeltHeight = 4;
// The study row lies over the inner parts of the strips: the ornaments sit in the outer ends.
constexpr qreal kOuterEnd = 112;

QLinearGradient GoldGradient(qreal top, qreal bottom) {
  QLinearGradient g(0, top, 0, bottom);
  g.setColorAt(0.0, QColor(0xFB, 0xE9, 0xB0));
  g.setColorAt(0.5, palette::Gold());
  g.setColorAt(1.0, QColor(0xA8, 0x7A, 0x24));
  return g;
}

void PaintLacquer(QPainter& p) {
  QLinearGradient lacquer(0, 0, 0, kH);
  lacquer.setColorAt(0.0, QColor(0x3A, 0x33, 0x45));
  lacquer.setColorAt(0.45, palette::Lacquer());
  lacquer.setColorAt(1.0, QColor(0x08, 0x06, 0x0B));
  p.fillRect(QRectF(0, 0, kW, kH), lacquer);
  // Reflection on the polished top edge.
  QLinearGradient shine(0, 0, 0, kH * 0.45);
  shine.setColorAt(0, QColor(255, 255, 255, 55));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(0, 0, kW, kH * 0.45), shine);
  // Gold pinstripes and the felt.
  p.fillRect(QRectF(0, 3, kW, 1), QColor(0xD8, 0xAE, 0x4A, 200));
  p.fillRect(QRectF(0, kH - kFeltHeight - 3, kW, 1), QColor(0xD8, 0xAE, 0x4A, 160));
  QLinearGradient felt(0, kH - kFeltHeight, 0, kH);
  felt.setColorAt(0, palette::Felt().lighter(120));
  felt.setColorAt(1, palette::Felt().darker(130));
  p.fillRect(QRectF(0, kH - kFeltHeight, kW, kFeltHeight), felt);
}

void PaintName(QPainter& p) {
  QFont font(QStringLiteral("Noto Serif"));
  font.setItalic(true);
  font.setBold(true);
  font.setPixelSize(19);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  QPainterPath text;
  text.addText(0, 0, font, QStringLiteral("Quellwyn"));
  const QRectF box = text.boundingRect();
  const qreal midY = (kH - kFeltHeight) / 2 + 0.5;
  text.translate(kOuterEnd / 2 - box.center().x(), midY - box.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawPath(text.translated(0.8, 1.0));
  p.setBrush(GoldGradient(midY - 9, midY + 9));
  p.drawPath(text);
}

void PaintStaff(QPainter& p) {
  StaffFrame frame;
  frame.left = kW - kOuterEnd + 4;
  frame.right = kW - 6;
  frame.middleLineY = (kH - kFeltHeight) / 2 + 0.5;
  frame.space = 3.6;
  frame.dpr = p.device()->devicePixelRatioF();
  const StaffEngraver staff(p, frame, QColor(0xE2, 0xB6, 0x4E, 210));
  staff.DrawLines();
  p.setPen(Qt::NoPen);
  p.setBrush(GoldGradient(frame.middleLineY - 14, frame.middleLineY + 14));
  p.drawPath(staff.ClefPath(Clef::kTreble, frame.left + 4));
  // A rising phrase over the staff.
  for (int i = 0; i < 4; ++i) {
    const qreal x = frame.left + 32 + i * 17;
    p.drawPath(staff.NoteHeadPath(x, staff.StepY(2 * i - 2)));
    if (i == 0) {
      p.setBrush(QColor(0xE2, 0xB6, 0x4E, 210));
      p.drawRect(QRectF(x - staff.LedgerHalfLength(), staff.StepY(-2) - staff.LineThickness() / 2,
                        2 * staff.LedgerHalfLength(), staff.LineThickness()));
      p.setBrush(GoldGradient(frame.middleLineY - 14, frame.middleLineY + 14));
    }
  }
}

void Paint(QPainter& p, StripSide side) {
  PaintLacquer(p);
  if (side == StripSide::kLeft)
    PaintName(p);
  else
    PaintStaff(p);
}

}  // namespace

QImage KeyboardStripImage(StripSide side, qreal dpr) {
  return PaintImage(kKeyboardStripSize, dpr, Qt::black, [&](QPainter& p) { Paint(p, side); });
}

QPixmap KeyboardStrip(StripSide side, qreal dpr) {
  return PaintPixmap(kKeyboardStripSize, dpr, Qt::black, [&](QPainter& p) { Paint(p, side); });
}

}  // namespace quellwyn::artwork
