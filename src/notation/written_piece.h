// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "songs/piece.h"

// A piece as it is written: staves of bars of notes, chords and rests with written values, as
// plain data that the staff view and the numbered-notation view both draw from.
namespace quellwyn::notation {

// Written positions and lengths count in 24ths of a quarter, the least unit that holds a
// sixteenth (6), a member of an eighth-note triplet (8) and the 32nd (3) that fills out a bar of
// a time in 32nds.
inline constexpr int kUnitsPerQuarter = 24;

enum class NoteValue { kWhole, kHalf, kQuarter, kEighth, kSixteenth, kThirtySecond };

struct WrittenDuration {
  NoteValue value = NoteValue::kQuarter;
  bool dotted = false;
  bool triplet = false;  // a member of an eighth-note triplet: two thirds of an eighth
  bool operator==(const WrittenDuration&) const = default;
};

// Units of a written duration: a dotted quarter is 36, a triplet eighth 8.
int UnitsOf(WrittenDuration duration);

struct WrittenKey {
  int key = 0;  // 0..87, as everywhere in the program
  songs::Spelling spelling;
  bool showAccidental = false;  // the sign (♯ ♭ ♮ 𝄪 𝄫) of spelling.alter is drawn before it
  // The note of the piece it writes (an index into Piece::notes; -1 none), so that a view colours
  // it by its verdict. Where a note came from is not what is written: equality leaves it out.
  int note = -1;
  bool operator==(const WrittenKey& other) const {
    return key == other.key && spelling == other.spelling && showAccidental == other.showAccidental;
  }
};

// A note or chord (keys low to high), or a rest (no keys).
struct WrittenEvent {
  std::vector<WrittenKey> keys;
  WrittenDuration duration;
  int start = 0;   // units from the start of the bar
  int length = 0;  // units; a whole-bar rest is written kWhole in any time
  bool tieToNext = false;
  bool IsRest() const { return keys.empty(); }
  bool operator==(const WrittenEvent&) const = default;
};

struct WrittenBar {
  std::int64_t startTick = 0;  // in the piece's ticks, for the views to follow the clock
  int beats = 4;
  int beatType = 4;
  int length = 0;                    // units: a pickup and the bar that closes after it are short
  songs::KeySignature key;           // in force from this bar; estimated where the file writes none
  std::vector<WrittenEvent> events;  // in time order, filling the bar
  // A second voice on the staff where the file writes one (MusicXML), stems down under the
  // first: filling the bar as well, or empty where that voice has nothing in the bar.
  std::vector<WrittenEvent> lowerVoice;
};

struct WrittenStaff {
  std::vector<WrittenBar> bars;
};

// A slur over notes of one staff, by the notes of the piece it joins (Piece::notes indices).
struct WrittenSlur {
  int staff = 0;
  int from = 0;
  int to = 0;
  int placement = 0;  // -1 above, +1 below, 0 the engraver's choice
};

// Where a dynamic stands under a staff: a bar (from 0) and units into it.
struct WrittenPlaceInBar {
  std::size_t bar = 0;
  int units = 0;
};

// A dynamic's name under a staff, or a hairpin from `at` to `end`.
struct WrittenDynamicMark {
  int staff = 0;
  WrittenPlaceInBar at;
  WrittenPlaceInBar end;  // a hairpin's; `at` for a name
  std::string name;       // "mf", "sfz"; empty for a hairpin
  bool crescendo = false;
};

// A syllable under a note of a staff (Piece::notes index), for its verse's line.
struct WrittenLyric {
  int staff = 0;
  int note = 0;
  int verse = 1;
  std::string text;
  bool hyphenAfter = false;
};

struct WrittenPiece {
  // [0]: staff 1, treble, the right hand; [1]: staff 2, bass, the left hand.
  WrittenStaff staves[2];
  std::vector<WrittenSlur> slurs;
  std::vector<WrittenDynamicMark> dynamics;  // in time order
  // The songs::Articulation bits of each note of the piece (by Piece::notes index); empty when
  // none has any.
  std::vector<std::uint8_t> articulations;
  std::vector<WrittenLyric> lyrics;  // by note, then verse
};

}  // namespace quellwyn::notation
