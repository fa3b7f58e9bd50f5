// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "notation/written_piece.h"
#include "songs/piece.h"
#include "songs/practice_clock.h"

namespace quellwyn::practice {

// A place in the written piece: a bar (0-based) and units of kUnitsPerQuarter from its start.
// Before the first bar (the lead-in) the units are negative; past the last, beyond its length.
struct WrittenPlace {
  int bar = 0;
  double units = 0;
};

// The piece as written, with what the staff and numbered views need to follow the clock and to
// colour each written note by what the learner did with it.
class NotationScene {
 public:
  NotationScene(const songs::Piece& piece, const songs::PracticeTimeline& timeline);

  const notation::WrittenPiece& written() const { return written_; }
  int BarCount() const { return static_cast<int>(written_.staves[0].bars.size()); }

  // Where the piece is at `sec` of its own seconds: by its tempo map, so that a tempo change
  // inside a bar moves the place as the music does.
  WrittenPlace PlaceAt(double sec) const;

  // The timeline note a written key sounds as (-1: none, as for a part the timeline leaves out).
  int TimelineNoteOf(const notation::WrittenKey& key) const { return TimelineNoteOf(key.note); }
  int TimelineNoteOf(int pieceNote) const;
  // The finger written on each note of the piece (by Piece::notes index), 0 where none is.
  const std::vector<int>& fingers() const { return fingers_; }

 private:
  notation::WrittenPiece written_;
  songs::TempoMap tempo_;
  int ticksPerQuarter_ = 480;
  std::vector<std::int64_t> barTicks_;   // each written bar's start; one more: the last one's end
  std::vector<int> timelineOfNote_;      // by Piece::notes index
  std::vector<int> fingers_;
};

}  // namespace quellwyn::practice
