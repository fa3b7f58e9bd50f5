// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "base/piano_keys.h"
#include "songs/piece.h"

namespace quellwyn::notation {

inline constexpr int kTicks = 480;  // a quarter

struct NoteAt {
  int midi = 60;
  std::int64_t start = 0;  // ticks
  std::int64_t length = kTicks;
  songs::Hand hand = songs::Hand::kRight;
};

// A MIDI-like piece of the notes, in one time signature, with a key signature unless `implied`.
inline songs::Piece PieceOf(const std::vector<NoteAt>& notes, int beats = 4, int beatType = 4,
                            int fifths = 0, bool minor = false, bool implied = false) {
  songs::Piece piece;
  piece.ticksPerQuarter = kTicks;
  piece.times = {{0, beats, beatType}};
  piece.keys = {{0, fifths, minor, implied}};
  piece.tempos = {{}};
  std::int64_t end = 0;
  for (const NoteAt& n : notes) {
    songs::PieceNote note;
    note.key = base::KeyOfMidiNote(n.midi);
    note.startTick = n.start;
    note.lengthTicks = n.length;
    note.hand = n.hand;
    piece.notes.push_back(note);
    end = std::max(end, n.start + n.length);
  }
  const std::int64_t bar = std::int64_t{kTicks} * 4 * beats / beatType;
  piece.endTick = (end + bar - 1) / bar * bar;
  return piece;
}

}  // namespace quellwyn::notation
