// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "notation/written_piece.h"

// 简谱, numbered notation as a Chinese beginner reads it in a songbook: degrees of the key's major
// scale ("1=C" also for A minor, as printed songbooks write a minor key), octave dots, underlines
// for eighths and sixteenths, a dash for each further beat, 0 for a rest.
namespace quellwyn::notation {

struct NumberedPitch {
  int degree = 1;      // 1..7 of the key's major scale
  int accidental = 0;  // outside the key: +1 ♯, -1 ♭ (±2 doubled) before the degree
  int octave = 0;      // dots above (+) or below (-) from the octave of the tonic at C4 and up
  bool operator==(const NumberedPitch&) const = default;
};

struct NumberedNote {
  std::vector<NumberedPitch> pitches;  // low to high; empty: a rest, written 0
  int underlines = 0;                  // 1 an eighth, 2 a sixteenth, 3 a 32nd
  int dashes = 0;                      // each further quarter of a longer note
  bool dotted = false;                 // the dot after a dotted note
  bool triplet = false;                // a member of an eighth-note triplet
  bool tieToNext = false;
  // Where it stands, for a view to place and colour it: the written event of its bar it writes
  // (a long rest writes a 0 for each of its quarters), and units from the bar's start.
  int event = -1;
  int start = 0;
  bool operator==(const NumberedNote&) const = default;
};

struct NumberedBar {
  std::string key;  // "G", "♭B": where the key differs from the bar before; the first bar's
  std::vector<NumberedNote> notes;
};

struct NumberedStaff {
  std::string key;  // the heading's "1=G" without "1="
  int beats = 4;
  int beatType = 4;
  std::vector<NumberedBar> bars;
};

// The key's name after "1=": the tonic of the major key (of the relative major for a minor key),
// its sign before the letter as 简谱 writes it: "C", "G", "♭B", "♯F".
std::string NumberedKeyName(const songs::KeySignature& key);

NumberedStaff ToNumbered(const WrittenStaff& staff);

// A line for tests and logs: "1=G 4/4 | 1 2 3 4 | 5 - - - |". Each note: its sign, degree and
// octave dots (' above, , below; chords joined by +), then _ for each underline, . dotted,
// t a triplet member, its dashes, ~ tied; a rest is 0 for each quarter. A key change starts its bar
// "1=D".
std::string NumberedText(const NumberedStaff& staff);

}  // namespace quellwyn::notation
