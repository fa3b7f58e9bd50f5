// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notation/written_piece.h"
#include "songs/piece.h"

namespace quellwyn::notation {

// A piece set on the beat grid of its time signatures: the right hand on the treble staff, the
// left on the bass, other parts left out; one voice a staff, or two where a notated file writes
// two or more on it (the first it names above, the others below). Starts and ends go to the nearest
// sixteenth, or within a quarter to the nearest eighth-note triplet where that fits clearly
// better, so a performance off by less than a 32nd sets as the exact file does. Notes of one
// start are a chord lasting to the next start at most; gaps are rests; a note longer than its
// bar is tied over the bar line; lengths are written as the values a musician would (a dotted
// quarter on the beat; in 4/4 nothing crossing the middle of the bar but from its start; no
// dotted rest in simple time; a 32nd only where a bar's own length asks for one). Bar lines go to
// the nearest 32nd, so a signature a damaged file puts inside a bar leaves no bar unfillable.
// Spelling: what the file writes where it does (MusicXML), else by the key signature in force,
// or the key estimated from the notes where the file writes none; an accidental is shown once a
// bar for each step and octave, a natural where the key or an earlier accidental asks. Bars
// after the last note are left out; after a pickup, the closing bar is written short by the
// pickup's length where its notes allow, as a notated file writes it.
WrittenPiece SetOnGrid(const songs::Piece& piece);

}  // namespace quellwyn::notation
