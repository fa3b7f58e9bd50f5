// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The promises of piece.h that every piece a reader gives must keep: notes on the 88 keys,
// sorted, within the piece; tempo, time and key lists sorted from tick 0; each time signature at
// a bar start, and bars that end at the piece's end.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "songs/piece.h"

// Checks a finished piece in three stages: each note by itself and against the one before it, then
// the tempo and key lists, then the bar starts and tempo map worked out from the whole piece. Each
// list is tested for being non-empty before its first entry is read. The bar starts come from
// BarStarts, and the time signatures are then held against them.
inline void CheckPiece(const quellwyn::songs::Piece& piece) {
  using namespace quellwyn::songs;
  FUZZ_CHECK(piece.ticksPerQuarter >= 1);
  FUZZ_CHECK(!piece.notes.empty());
  for (std::size_t i = 0; i < piece.notes.size(); ++i) {
    const PieceNote& note = piece.notes[i];
    FUZZ_CHECK(note.key >= 0 && note.key <= 87);
    FUZZ_CHECK(note.velocity >= 1 && note.velocity <= 127);
    FUZZ_CHECK(note.startTick >= 0 && note.lengthTicks > 0);
    FUZZ_CHECK(note.startTick + note.lengthTicks <= piece.endTick);
    FUZZ_CHECK(note.channel >= 0 && note.channel <= 15);
    // Channel 9, counted from 0, is the General MIDI drum channel. The rule runs one way: other
    // channels may use kOther too.
    FUZZ_CHECK(note.channel != 9 || note.hand == Hand::kOther);
    FUZZ_CHECK(note.track >= 0);
    FUZZ_CHECK(note.finger >= 0 && note.finger <= 5);
    FUZZ_CHECK(note.staff >= 0 && note.voice >= 0);
    // Zero needs its own test, because the searched text does not include its terminator.
    FUZZ_CHECK(note.spelling.step == 0 ||
               std::string_view("CDEFGAB").find(note.spelling.step) != std::string_view::npos);
    FUZZ_CHECK(note.spelling.alter >= -2 && note.spelling.alter <= 2);
    if (i > 0) {
      const PieceNote& before = piece.notes[i - 1];
      // Equal tick and key pass, so two notes may coincide; at one tick, key 43 before key 39
      // fails.
      FUZZ_CHECK(before.startTick < note.startTick ||
                 (before.startTick == note.startTick && before.key <= note.key));
    }
  }
  FUZZ_CHECK(!piece.tempos.empty() && piece.tempos.front().tick == 0);
  FUZZ_CHECK(!piece.times.empty() && piece.times.front().tick == 0);
  FUZZ_CHECK(!piece.keys.empty() && piece.keys.front().tick == 0);
  for (std::size_t i = 0; i < piece.tempos.size(); ++i) {
    FUZZ_CHECK(std::isfinite(piece.tempos[i].microsPerQuarter) &&
               piece.tempos[i].microsPerQuarter > 0);
    FUZZ_CHECK(i == 0 || piece.tempos[i - 1].tick < piece.tempos[i].tick);
  }
  for (std::size_t i = 0; i < piece.keys.size(); ++i) {
    FUZZ_CHECK(piece.keys[i].fifths >= -7 && piece.keys[i].fifths <= 7);
    FUZZ_CHECK(i == 0 || piece.keys[i - 1].tick < piece.keys[i].tick);
  }
  const std::vector<std::int64_t> bars = BarStarts(piece);
  // The list includes the end tick, so a one-bar piece gives two entries.
  FUZZ_CHECK(bars.size() >= 2 && bars.front() == 0 && bars.back() == piece.endTick);
  // Finds any neighbours that don't rise: 0, 1920, 1920 fails. The binary search below relies on
  // this order.
  FUZZ_CHECK(std::adjacent_find(bars.begin(), bars.end(), std::greater_equal<>()) == bars.end());
  for (std::size_t i = 0; i < piece.times.size(); ++i) {
    const TimeSignature& time = piece.times[i];
    FUZZ_CHECK(time.beats >= 1);
    // Only powers of two pass: 8 & 7 is 0, but 6 & 5 is 4.
    FUZZ_CHECK(time.beatType >= 1 && time.beatType <= 32 &&
               (time.beatType & (time.beatType - 1)) == 0);
    FUZZ_CHECK(i == 0 || piece.times[i - 1].tick < time.tick);
    FUZZ_CHECK(std::binary_search(bars.begin(), bars.end(), time.tick));
  }
  const TempoMap tempo(piece);
  FUZZ_CHECK(std::isfinite(tempo.SecondsAt(piece.endTick)) && tempo.SecondsAt(piece.endTick) >= 0);
}
