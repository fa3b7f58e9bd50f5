// SPDX-License-Identifier: GPL-3.0-or-later
#include "player_sim.h"

#include "recording/performance_text.h"
#include "recording/play_step.h"

namespace quellwyn::recording::testing {

Playback Play(const QString& text, long long maxTicks) {
  const QStringList list = SplitPerformance(text);
  Playback result;
  qsizetype pos = 0;
  long long counter = 0;
  for (long long tick = 1; tick <= maxTicks; ++tick) {
    ++counter;
    const PlayStep step = PlayStepAt(list, pos, counter);
    if (step.kind == PlayStep::Kind::kEnd) {
      result.endTick = tick;
      break;
    }
    if (step.kind == PlayStep::Kind::kDue) {
      result.notes.push_back({tick, step.note, step.noteText});
      pos += 2;
      counter = 0;
    }
  }
  return result;
}

}  // namespace quellwyn::recording::testing
