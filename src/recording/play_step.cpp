// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/play_step.h"

#include "keyboard/key_geometry.h"
#include "recording/performance_text.h"

namespace quellwyn::recording {

namespace {

using keyboard::kKeyCount;

// A note entry as the recorder writes it: decimal digits only, naming a key. Returns -1 otherwise.
int NoteIndex(const QString& entry) {
  if (entry.isEmpty() || entry.size() > 9) return -1;
  int value = 0;
  for (QChar c : entry) {
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value < kKeyCount ? value : -1;
}

}  // namespace

PlayStep PlayStepAt(const QStringList& playList, qsizetype playPos, qint64 tick) {
  PlayStep step;
  // No whole record left (an empty or cut-off file) ends playback like the end entry.
  if (playPos < 0 || playPos + 1 >= playList.size() || playList[playPos].startsWith(u'E')) {
    step.kind = PlayStep::Kind::kEnd;
    return step;
  }
  const qint64 due = TextValue(playList[playPos]);
  if (due <= 0 || due != tick) return step;

  const int note = NoteIndex(playList[playPos + 1]);
  if (note < 0) {
    step.kind = PlayStep::Kind::kEnd;
    return step;
  }
  step.kind = PlayStep::Kind::kDue;
  step.note = note;
  step.noteText = playList[playPos + 1];
  return step;
}

}  // namespace quellwyn::recording
