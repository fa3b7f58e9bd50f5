// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/staff_picture.h"

#include "artwork/canvas.h"
#include "artwork/palette.h"
#include "study/staff_pitch.h"

#include <QPainter>

namespace quellwyn::study {

namespace {

// The staff is centred on the picture: the widest range, E3..F6 on the treble staff, reaches
// three ledger lines either side and still leaves a margin.
constexpr qreal kSpace = 16;
constexpr qreal kStaffLeft = 16;
constexpr qreal kStaffRight = 234;
constexpr qreal kClefIndent = 6;
constexpr qreal kNoteX = 152;
constexpr qreal kAccidentalGap = 0.22;  // staff spaces between a sharp and what it precedes

void Engrave(QPainter& painter, Clef clef, int index, qreal dpr) {
  artwork::StaffFrame frame;
  frame.left = kStaffLeft;
  frame.right = kStaffRight;
  frame.middleLineY = kPictureSize / 2.0;
  frame.space = kSpace;
  frame.dpr = dpr;
  const artwork::StaffEngraver staff(painter, frame, artwork::palette::Ink());
  staff.DrawLines();
  staff.DrawClef(clef, kStaffLeft + kClefIndent);

  const StaffNote note = StaffNoteOf(clef, index);
  staff.DrawLedgerLines(kNoteX, note.step);
  staff.DrawNoteHead(kNoteX, note.step);
  if (note.sharp) {
    const bool onLedger = note.step < -1 || note.step > 9;
    const qreal reach = onLedger ? staff.LedgerHalfLength() : staff.HeadWidth() / 2;
    staff.DrawSharp(kNoteX - reach - kAccidentalGap * staff.Space(), note.step);
  }
}

}  // namespace

QImage StaffPictureImage(Clef clef, int index, qreal dpr) {
  if (!HasStaffPicture(clef, index)) return {};
  return artwork::PaintImage(QSize(kPictureSize, kPictureSize), dpr, artwork::palette::Paper(),
                             [&](QPainter& p) { Engrave(p, clef, index, dpr); });
}

QPixmap StaffPicture(Clef clef, int index, qreal dpr) {
  if (!HasStaffPicture(clef, index)) return {};
  return artwork::PaintPixmap(QSize(kPictureSize, kPictureSize), dpr, artwork::palette::Paper(),
                              [&](QPainter& p) { Engrave(p, clef, index, dpr); });
}

}  // namespace quellwyn::study
