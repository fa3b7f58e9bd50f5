// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notation/written_piece.h"

// The grand staff as an engraver lays it out: systems of whole bars across a page of a given
// width, and in each the symbols a musician reads, placed by the usual rules (Behind Bars): space
// by duration, stems by the note farthest from the middle line, beams by the beat, seconds of a
// chord on both sides of the stem, accidentals in columns, dots in spaces, ties away from the
// stems. Plain geometry in staff spaces, y growing downwards; a view scales and draws it.
namespace quellwyn::notation {

// Steps count diatonic positions from a staff's bottom line: 0 the bottom line, 8 the top.
// Staff 0 is the treble staff (E4 on its bottom line), staff 1 the bass (G2).
int StaffStepOf(const songs::Spelling& spelling, int staff);

enum class Symbol {
  kStaffLines,   // x..x2 at y: the top line of a staff
  kBarLine,      // x, from y to y2 (thin)
  kFinalBarLine, // x: the thick line's centre, from y to y2; a thin one stands before it
  kSystemLine,   // x, from y to y2: joins the staves at the left
  kBrace,        // x: its right edge, from y to y2
  kClef,         // value: 0 treble, 1 bass; x its left edge, y the staff's bottom line
  kAccidental,   // value: alter (-2..2, 0 a natural); x its right edge, y the centre of its step
  kTimeDigits,   // value: the number, x its centre, y the centre of its half of the staff
  kHead,         // value: NoteValue; x its centre, y its step's centre
  kLedgerLine,   // x..x2 at y
  kStem,         // x its centre, from y (the head's end) to y2 (its tip)
  kFlag,         // value: how many; x the stem's centre, y its tip, y2 > y when it hangs down
  kBeam,         // from (x, y) to (x2, y2): the centre line of the beam
  kDot,          // x, y its centre
  kRest,         // value: NoteValue; x its centre, y the centre of the middle line
  kTie,          // from (x, y) to (x2, y2); value: +1 curving down, -1 curving up
  kBarNumber,    // value: the number; x its left edge, y its baseline
  kFinger,       // value: 1..5; x its centre, y its centre
  kTupletNumber, // value: 3; x, y its centre
  kSlur,         // from (x, y) to (x2, y2); value: +1 curving down (below), -1 up (above)
  kDynamic,      // value: DynamicCode of its name; x, y the centre of its letters
  kHairpin,      // from x to x2 at y; value: +1 opening to the right (crescendo), -1 closing
  kArticulation, // value: one songs::Articulation bit; x, y its centre; x2: +1 below the note
                 // (a marcato or fermata then turned over), -1 above
  kLyric,        // value: index into the system's texts; x its centre, y its baseline
  kHyphen,       // x its centre, y the baseline of the syllables it joins
};

// How wide a syllable is under the staff, in staff spaces, as the view writes it: a Chinese
// character about a space and three quarters, a Latin letter about one.
double LyricWidth(std::string_view text);

// A dynamic's name ("mf", "sfz": the letters p m f s r z n, up to six) as a symbol's value, and
// back; an unknown letter gives 0.
int DynamicCode(std::string_view name);
std::string DynamicName(int code);

// How far a slur of `length` staff spaces curves from the line between its ends, at the control
// points of its curve: higher the longer it is, within limits.
inline double SlurBulge(double length) {
  return std::clamp(0.6 + 0.07 * length, 0.6, 2.0);
}

struct Engraved {
  Symbol symbol = Symbol::kStaffLines;
  double x = 0, y = 0, x2 = 0, y2 = 0;
  int value = 0;
  int staff = 0;
  int note = -1;  // a head's note of the piece (WrittenKey::note), for the view to colour it
};

// Where each written onset of a bar stands, so that a cursor moves from note to note.
struct EngravedBar {
  int bar = 0;               // index into the written staves' bars
  double left = 0, right = 0;  // the bar lines
  // Units from the bar's start and the x of what is written there, in order; the first is the
  // bar's first onset, the last the bar's end at its right line.
  std::vector<std::pair<int, double>> onsets;
  double XAt(double units) const;
};

struct EngravedSystem {
  double top = 0;     // on the page
  double height = 0;  // to the next system's top
  double staffTop[2] = {0, 0};  // each staff's top line, within the system
  std::vector<EngravedBar> bars;
  std::vector<Engraved> symbols;  // within the system: y from its top
  std::vector<std::string> texts;  // the syllables its kLyric symbols write, UTF-8
};

struct EngravedPage {
  double width = 0;  // in staff spaces
  double height = 0;
  std::vector<EngravedSystem> systems;
  // The system and the bar within it that shows each written bar.
  std::vector<std::pair<int, int>> barPlaces;
};

// Standard sizes, in staff spaces.
inline constexpr double kHeadHalfWidth = 0.643;  // of a black or half head
inline constexpr double kWholeHeadHalfWidth = 0.82;
inline constexpr double kStemThickness = 0.12;
inline constexpr double kBeamThickness = 0.5;
inline constexpr double kBeamSpacing = 0.75;  // from one beam's centre to the next
inline constexpr double kBarLineThickness = 0.16;
inline constexpr double kThickBarLineThickness = 0.5;

// `fingers`: the finger written on each note of the piece (Piece::notes index), 0 none.
EngravedPage Engrave(const WrittenPiece& written, std::span<const int> fingers, double width);

}  // namespace quellwyn::notation
