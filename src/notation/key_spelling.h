// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

#include "songs/piece.h"

// How a key of the piano is spelled in a key signature, and which key signature a piece's notes
// fit best where the file writes none.
namespace quellwyn::notation {

// The alter (-1, 0, 1) that a key signature of `fifths` gives a step 'C'..'B'.
int KeySignatureAlter(char step, int fifths);

// The tonic of the major key of a signature (of the relative major for a minor key), its step
// and alter, in octave 4: F♯ for six sharps, B♭ for two flats.
songs::Spelling MajorTonic(int fifths);

// A key (0..87) spelled as the key signature asks: a note of the key's scale by its step; any
// other with sharps in sharp keys and flats in flat keys (in C: C♯ E♭ F♯ G♯ B♭), a white key as
// a natural; in a minor key the raised seventh as the leading note (G♯ in A minor, C♯ in D minor).
// A black key outside the scale that moves a semitone to `nextKey` is spelled in its direction,
// as a player reads it: D♯ up to E, E♭ down to D (-1: no such next note).
songs::Spelling SpellInKey(int key, const songs::KeySignature& signature, int nextKey = -1);

// The key signature whose major or minor key profile (Krumhansl and Kessler) correlates best with
// the notes' pitch classes weighted by their lengths; percussion is left out. C major for no notes.
songs::KeySignature EstimateKey(std::span<const songs::PieceNote> notes);

}  // namespace quellwyn::notation
