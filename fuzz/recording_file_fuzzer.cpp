// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as the recording file "Music.Dat", played the way the player does: the file's bytes as
// LoadRecording yields them (Latin-1), unscrambled, split into records, then PlayStepAt tick by
// tick with the counter going up by one per tick, for a bounded number of ticks. Any file may end
// playback early, but a note it plays must name one of the 88 keys.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "recording/performance_text.h"
#include "recording/play_step.h"
#include "recording/text_scrambler.h"

namespace {

// Three seconds of playback at one tick per millisecond.
constexpr int kMaxTicks = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::recording;
  const QString file = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString playT = UnscrambleText(file, kRecordingKey);
  FUZZ_CHECK(playT.size() <= file.size());
  const QStringList playList = SplitPerformance(playT);

  // The player's state: its count of milliseconds and the position of the next record.
  qint64 counter = 0;
  qsizetype playPos = 0;
  for (int tick = 0; tick < kMaxTicks; ++tick) {
    ++counter;
    const PlayStep step = PlayStepAt(playList, playPos, counter);
    if (step.kind == PlayStep::Kind::kEnd) break;
    if (step.kind == PlayStep::Kind::kWait) continue;
    FUZZ_CHECK(step.note >= 0 && step.note <= 87);
    FUZZ_CHECK(playPos >= 0 && playPos + 1 < playList.size());
    FUZZ_CHECK(step.noteText == playList[playPos + 1]);
    FUZZ_CHECK(TextValue(playList[playPos]) == counter);
    playPos += 2;
    counter = 0;
  }
  return 0;
}
