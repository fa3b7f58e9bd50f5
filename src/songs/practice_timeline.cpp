// SPDX-License-Identifier: GPL-3.0-or-later
// A piece in seconds, as the practice clock plays it, and the learner's chords it waits before.
#include <algorithm>

#include "songs/practice_clock.h"

namespace quellwyn::songs {

bool LearnerPlays(Hands hands, Hand hand) {
  switch (hand) {
    case Hand::kRight:
      return hands != Hands::kLeft;
    case Hand::kLeft:
      return hands != Hands::kRight;
    case Hand::kOther:
      return false;
  }
  return false;
}

PracticeTimeline PracticeTimeline::Of(const Piece& piece) {
  PracticeTimeline timeline;
  const TempoMap tempo(piece);
  const std::vector<std::int64_t> barTicks = BarStarts(piece);
  timeline.barStartSec.reserve(barTicks.size());
  for (const std::int64_t tick : barTicks) timeline.barStartSec.push_back(tempo.SecondsAt(tick));
  const int bars = timeline.barCount();

  timeline.notes.reserve(piece.notes.size());
  for (std::size_t i = 0; i < piece.notes.size(); ++i) {
    const PieceNote& n = piece.notes[i];
    TimedNote note;
    note.key = n.key;
    note.velocity = n.velocity;
    note.startSec = tempo.SecondsAt(n.startTick);
    note.endSec = tempo.SecondsAt(n.startTick + std::max<std::int64_t>(n.lengthTicks, 1));
    note.hand = n.hand;
    note.channel = n.channel;
    // The bar whose span holds the start; a note past the last bar line counts in the last bar.
    const auto after = std::upper_bound(barTicks.begin(), barTicks.end(), n.startTick);
    note.bar = std::clamp(static_cast<int>(after - barTicks.begin()), 1, std::max(1, bars));
    note.index = static_cast<int>(i);
    timeline.notes.push_back(note);
  }
  // The readers sort by tick, which the tempo map keeps; a damaged file may not be sorted.
  std::stable_sort(timeline.notes.begin(), timeline.notes.end(),
                   [](const TimedNote& a, const TimedNote& b) {
                     return a.startSec != b.startSec ? a.startSec < b.startSec : a.key < b.key;
                   });
  timeline.programs.assign(std::begin(piece.programs), std::end(piece.programs));
  return timeline;
}

std::vector<WaitChord> WaitChords(const PracticeTimeline& timeline, Hands hands) {
  std::vector<WaitChord> chords;
  for (std::size_t i = 0; i < timeline.notes.size(); ++i) {
    const TimedNote& note = timeline.notes[i];
    if (!LearnerPlays(hands, note.hand)) continue;
    if (chords.empty() || note.startSec - chords.back().sec > kChordSpreadSec)
      chords.push_back({note.startSec, {}, {}});
    WaitChord& chord = chords.back();
    chord.noteIndexes.push_back(static_cast<int>(i));
    const auto at = std::lower_bound(chord.keys.begin(), chord.keys.end(), note.key);
    if (at == chord.keys.end() || *at != note.key) chord.keys.insert(at, note.key);
  }
  return chords;
}

}  // namespace quellwyn::songs
