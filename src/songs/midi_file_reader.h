// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "songs/read_piece.h"

// The MIDI file reader behind ReadMidiFile, with what it leaves out counted, and the limits by
// which it refuses a damaged or hostile file before it takes the machine's memory or time.
namespace quellwyn::songs {

inline constexpr int kMaxMidiTracks = 256;
inline constexpr int kMaxPieceNotes = 1000000;
inline constexpr double kMaxPieceSeconds = 2 * 60 * 60;
// Bars are counted one by one (BarStarts): a piece of two hours at an absurd tempo must not
// make millions of them.
inline constexpr std::int64_t kMaxPieceQuarters = 100000;

struct MidiFileReading {
  PieceOrError piece;
  int notesOffKeyboard = 0;  // notes outside the piano's 88 keys, left out
};

// ReadMidiFile says nothing of the notes it leaves out but a log line; this tells how many.
MidiFileReading ReadMidiFileCounted(std::span<const std::uint8_t> bytes);

}  // namespace quellwyn::songs
