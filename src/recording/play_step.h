// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace quellwyn::recording {

// What one player tick does, read from the split performance text.
struct PlayStep {
  enum class Kind {
    kWait,  // the next note is not due on this tick
    kDue,   // sound `note` now, then move on by one record
    kEnd,   // playback is over
  };
  Kind kind = Kind::kWait;
  int note = -1;     // kDue only: the note index, always 0..87
  QString noteText;  // kDue only: the note entry exactly as stored
};

// The step for the record whose count entry sits at `playPos` of `playList`, on the tick that
// brought the counter to `tick`.
// - The list ends at the first count entry beginning with "E". A list that runs out before one
//   (no count entry with a note entry after it is left) ends at once, and a due note entry that
//   is not a whole number in 0..87 ends it when due, so a damaged file never reads past the list
//   nor names a key that does not exist.
// - A count entry is due when its numeric value (TextValue) equals `tick`; one that is 0 or not a
//   number is never reached, and the player waits.
PlayStep PlayStepAt(const QStringList& playList, qsizetype playPos, qint64 tick);

}  // namespace quellwyn::recording
