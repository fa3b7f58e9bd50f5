// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/idle_picture.h"

#include "artwork/canvas.h"
#include "artwork/note_shapes.h"
#include "artwork/palette.h"
#include "artwork/staff_engraver.h"
#include "study/staff_picture.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace quellwyn::study {

namespace {

namespace palette = artwork::palette;

// Paints a fixed square picture in three layers, each over the last: a gradient with faint notes,
// a staff with a coloured tune, then the lettering. Both public functions hand the same Paint to
// the artwork helpers, so the image and the pixmap carry the same drawing. Positions are logical
// pixels from the top left, with y growing downwards. The layers share one painter, so each sets
// its own pen and brush before filling shapes.
constexpr qreal kSize = kPictureSize;

// Lays the text out from x 0, then shifts it so that the middle of the glyph outlines, not of the
// advance width, falls on centreX. The baseline stays as given.
QPainterPath CentredText(const QFont& font, const QString& text, qreal centreX, qreal baseline) {
  QPainterPath path;
  path.addText(0, baseline, font, text);
  path.translate(centreX - path.boundingRect().center().x(), 0);
  return path;
}

void PaintBackground(QPainter& p) {
  QLinearGradient ground(0, 0, 0, kSize);
  ground.setColorAt(0.0, QColor(0xFF, 0xFD, 0xF8));
  ground.setColorAt(1.0, QColor(0xEF, 0xE6, 0xFB));
  p.fillRect(QRectF(0, 0, kSize, kSize), ground);

  // Large faint notes floating behind the lettering.
  p.setPen(Qt::NoPen);
  QColor c0 = palette::NoteColor(4), c1 = palette::NoteColor(0), c2 = palette::NoteColor(3);
  c0.setAlpha(34);
  c1.setAlpha(30);
  c2.setAlpha(30);
  // Without save and restore the second note would be placed in the first one's shifted and turned
  // frame, and the quarter note after them in both.
  p.save();
  p.translate(36, 78);
  p.rotate(-12);
  p.setBrush(c0);
  p.drawPath(artwork::EighthNote(QPointF(0, 0), 15));
  p.restore();
  p.save();
  p.translate(188, 96);
  p.rotate(10);
  p.setBrush(c2);
  p.drawPath(artwork::BeamedPair(QPointF(0, 0), 12, 2.6, 0.8));
  p.restore();
  p.setBrush(c1);
  p.drawPath(artwork::QuarterNote(QPointF(128, 122), 9));
}

void PaintStaff(QPainter& p, qreal dpr) {
  artwork::StaffFrame frame;
  frame.left = 12;
  frame.right = kSize - 12;
  frame.middleLineY = 178;
  frame.space = 9;
  frame.dpr = dpr;
  const artwork::StaffEngraver staff(p, frame, QColor(0x7A, 0x6A, 0x95));
  staff.DrawLines();
  p.setPen(Qt::NoPen);
  p.setBrush(palette::DeepPurple());
  p.drawPath(staff.ClefPath(artwork::Clef::kTreble, frame.left + 4));

  // A little tune in colours; notes from the middle line up turn their stems down.
  struct Note {
    int step;
    int shape;  // 0 quarter, 1 eighth, 2 beamed pair rising one step
  };
  const Note tune[] = {{0, 0}, {2, 1}, {3, 2}, {7, 0}, {5, 1}, {2, 2}, {6, 0}};
  qreal x = frame.left + 46;
  // The bound is the length of tune and must grow with it. The index also picks the colour, and x
  // advances by the room its shape needs, so heads start at 58, 79, 102, 140, 161, 184 and 222.
  for (int i = 0; i < 7; ++i) {
    const Note& n = tune[i];
    const auto stem = n.step >= 4 ? artwork::StemDirection::kDown : artwork::StemDirection::kUp;
    p.setBrush(palette::NoteColor(i));
    const QPointF head(x, staff.StepY(n.step));
    if (n.shape == 0) {
      p.drawPath(artwork::QuarterNote(head, staff.Space(), stem));
      x += 21;
    } else if (n.shape == 1) {
      p.drawPath(artwork::EighthNote(head, staff.Space(), stem));
      x += 23;
    } else {
      p.drawPath(artwork::BeamedPair(head, staff.Space(), 2.0, 0.5, stem));
      x += 38;
    }
  }
}

void PaintLettering(QPainter& p) {
  QFont title(QStringLiteral("Noto Serif"));
  title.setBold(true);
  title.setItalic(true);
  title.setPixelSize(40);
  const QPainterPath name = CentredText(title, QStringLiteral("Quellwyn"), kSize / 2, 62);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3B, 0x21, 0x6B, 50));
  p.drawPath(name.translated(1.2, 1.8));
  // Gradient points are picture coordinates, not relative to the path: 30 to 66 spans the 40-pixel
  // letters on baseline 62, so moving the name means moving these too.
  QLinearGradient ink(0, 30, 0, 66);
  ink.setColorAt(0, palette::Purple());
  ink.setColorAt(1, palette::DeepPurple());
  p.setBrush(ink);
  p.drawPath(name);

  // A thin rule with a diamond separates the name from the word.
  p.setBrush(palette::Gold());
  p.drawRect(QRectF(58, 79.5, 56, 1.2));
  p.drawRect(QRectF(kSize - 58 - 56, 79.5, 56, 1.2));
  QPolygonF diamond;
  diamond << QPointF(kSize / 2, 75.5) << QPointF(kSize / 2 + 4.5, 80) << QPointF(kSize / 2, 84.5)
          << QPointF(kSize / 2 - 4.5, 80);
  p.drawPolygon(diamond);

  QFont word(QStringLiteral("Noto Sans CJK SC"));
  word.setBold(true);
  word.setPixelSize(32);
  word.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  const QPainterPath staffWord = CentredText(word, QStringLiteral("五线谱"), kSize / 2 + 4, 124);
  QLinearGradient warm(70, 0, 180, 0);
  warm.setColorAt(0.0, palette::NoteColor(0));
  warm.setColorAt(0.5, palette::NoteColor(5));
  warm.setColorAt(1.0, palette::NoteColor(4));
  p.setBrush(QColor(0, 0, 0, 30));
  p.drawPath(staffWord.translated(1, 1.5));
  p.setBrush(warm);
  p.drawPath(staffWord);

  QFont version(QStringLiteral("Noto Sans"));
  version.setBold(true);
  version.setPixelSize(13);
  version.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  QPainterPath v;
  v.addText(0, 0, version, QStringLiteral("V 3.2"));
  // Laid out at the origin, then moved so the right edge lands on 236 and the baseline on 238; a
  // longer version text grows to the left.
  v.translate(kSize - 14 - v.boundingRect().right(), kSize - 12);
  p.setBrush(palette::Purple());
  p.drawPath(v);
}

void Paint(QPainter& p, qreal dpr) {
  PaintBackground(p);
  PaintStaff(p, dpr);
  PaintLettering(p);
}

}  // namespace

QImage IdlePictureImage(qreal dpr) {
  return artwork::PaintImage(QSize(kPictureSize, kPictureSize), dpr, Qt::white,
                             [&](QPainter& p) { Paint(p, dpr); });
}

QPixmap IdlePicture(qreal dpr) {
  return artwork::PaintPixmap(QSize(kPictureSize, kPictureSize), dpr, Qt::white,
                              [&](QPainter& p) { Paint(p, dpr); });
}

}  // namespace quellwyn::study
