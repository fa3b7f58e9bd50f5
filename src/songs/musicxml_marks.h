// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "songs/piece.h"

// What the MusicXML reader takes from a file, placed by measure and offset, before the measures
// are laid end to end: a measure's start is only known once every part's copy of it is read.
namespace quellwyn::songs::musicxml {

// Where a mark stands: the measure (from 0, the same index in every part), the ticks from the
// measure's start, and the part (the order of the part list, from 0).
struct Place {
  std::size_t measure = 0;
  std::int64_t offset = 0;
  std::size_t part = 0;
};

struct LyricMark {
  int verse = 1;
  std::string text;
  bool hyphenAfter = false;
};

struct NoteMark {
  Place at;
  std::int64_t lengthTicks = 0;
  int key = 0;
  Spelling spelling;
  int voice = 0;
  int staff = 1;
  int finger = 0;
  int velocity = 0;  // from the note itself; 0: the part's dynamics at its start
  bool tieStart = false;
  bool tieStop = false;
  // Slurs by their number (bit n - 1 for number n): those the note starts and ends.
  std::uint16_t slurStarts = 0;
  std::uint16_t slurStops = 0;
  int slurPlacement = 0;  // of the slur it starts: -1 above, +1 below, 0 not said
  std::uint8_t articulations = 0;  // Articulation bits
  std::vector<LyricMark> lyrics;
};

struct TempoMark {
  Place at;
  double quartersPerMinute = 120;
};

struct DynamicsMark {
  Place at;
  int velocity = 80;
  std::string name;  // as written ("mf"); empty for a playback value only
  int staff = 0;     // the staff its direction names; 0 none
};

// One end of a hairpin.
struct WedgeMark {
  Place at;
  int number = 1;
  enum class Type { kCrescendo, kDiminuendo, kStop } type = Type::kStop;
  int staff = 0;
};

struct KeyMark {
  Place at;
  int fifths = 0;
  bool minor = false;
};

// A time signature as written, at the start of its measure.
struct TimeMark {
  Place at;
  int beats = 4;
  int beatType = 4;
};

// How the play passes through a measure, as its repeat signs, endings and jump marks say.
struct MeasureFlow {
  bool forwardRepeat = false;
  int backwardRepeat = 0;          // how often the section is played; 0: no repeat sign here
  std::vector<int> endingStart;    // the numbers of an ending that begins with this measure
  bool endingStop = false;         // an ending ends with this measure
  bool segno = false;              // where D.S. returns to
  bool coda = false;               // where To Coda goes
  bool daCapo = false;             // after this measure, from the start
  bool dalSegno = false;           // after this measure, from the segno
  bool toCoda = false;             // after a jump: on to the coda after this measure
  bool fine = false;               // after a jump: the piece ends with this measure
};

struct PartMarks {
  int channel = -1;                          // 0..15 from midi-channel; -1: by the part's place
  int program = -1;                          // 0..127 from midi-program; -1: not set
  bool percussion = false;                   // unpitched notes or MIDI channel 10
  int staves = 1;                            // the most staves it declares or its notes use
};

struct ScoreMarks {
  std::string title;
  std::string origin;
  int ticksPerQuarter = 1;
  std::vector<PartMarks> parts;
  // The ticks the content of each measure reaches, the most of any part.
  std::vector<std::int64_t> measureLengths;
  std::vector<NoteMark> notes;
  std::vector<TempoMark> tempos;
  std::vector<DynamicsMark> dynamics;
  std::vector<WedgeMark> wedges;
  std::vector<KeyMark> keys;
  std::vector<TimeMark> times;
  // By measure; shorter than the measures when the last ones have no flow marks.
  std::vector<MeasureFlow> flow;
};

// The measures in the order they are played: a repeated section as often as its sign says, each
// ending on its own pass, a D.C. or D.S. taken once and, after it, no repeats, the last ending
// and the way to Fine or the coda. None if the order would be longer than `most` measures.
std::optional<std::vector<std::size_t>> PlayOrder(const std::vector<MeasureFlow>& flow,
                                                  std::size_t count, std::size_t most);

// The marks with the measures written out in `order`. Where the order jumps, the tempo,
// dynamics, key and time in effect at the measure jumped to come along.
ScoreMarks InPlayOrder(const ScoreMarks& marks, const std::vector<std::size_t>& order);

// The piece: measures laid end to end (each as long as its longest part, an empty one as long as
// its time signature), tied notes joined, hands given, everything sorted and the defaults added.
// A measure shorter or longer than its signature is made its own bar through the time signatures.
Piece LayOutScore(const ScoreMarks& marks);

}  // namespace quellwyn::songs::musicxml
