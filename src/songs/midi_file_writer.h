// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "songs/piece.h"

namespace quellwyn::songs {

// A piece as a Standard MIDI File of type 1: a first track with the title as its name, the tempo
// map, the time and key signatures and the channels' programs; then a track for each hand that
// has notes, named "Right Hand" and "Left Hand", and "Accompaniment" for the notes of kOther.
// ReadMidiFile gives back the same notes (key, velocity, start, length, hand, channel), tempos,
// signatures, programs and title, for any piece a MIDI file can hold: not two notes of one key
// sounding at once on one channel, and not a piece all of kOther (its one track would be split
// between the hands). Ticks keep the piece's own count a quarter up to 32767 (the format's
// most); above that they are scaled down.
std::vector<std::uint8_t> WriteMidiFile(const Piece& piece);

}  // namespace quellwyn::songs
