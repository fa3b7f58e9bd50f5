// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quellwyn::recording::testing {

// What a playback did, millisecond by millisecond: the Player plays on a clock that moves on
// by one millisecond at a time.
struct PlayedNote {
  long long tick;  // milliseconds since playback started
  int note;
  QString noteText;
};

struct Playback {
  std::vector<PlayedNote> notes;
  long long endTick = -1;  // tick on which playback ended; -1 when it still waits
};

// Plays `text` (already unscrambled) for at most `maxTicks` ticks.
Playback Play(const QString& text, long long maxTicks);

}  // namespace quellwyn::recording::testing
