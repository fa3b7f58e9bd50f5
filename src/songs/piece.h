// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A piece of music as plain data: what the readers (MIDI, MusicXML) fill in and the practice
// window plays, judges and shows. Nothing here knows of playing or drawing.
namespace quellwyn::songs {

// Which of the learner's hands a note belongs to; kOther is every part no hand plays (drums, a
// third track), which the program always plays itself.
enum class Hand { kRight, kLeft, kOther };

// How a notated file spells a pitch: step 'C'..'B', alter -2..2 (flats negative), octave in
// scientific pitch. step 0: the file does not say (a MIDI file).
struct Spelling {
  char step = 0;
  int alter = 0;
  int octave = 0;
  bool operator==(const Spelling&) const = default;
};

// Marks a notated file writes on a note, as bits of PieceNote::articulations.
enum Articulation : std::uint8_t {
  kStaccato = 1,
  kAccent = 2,
  kTenuto = 4,
  kMarcato = 8,
  kStaccatissimo = 16,
  kFermata = 32,
};

struct PieceNote {
  int key = 0;        // 0..87 (A0..C8), as everywhere in the program
  int velocity = 80;  // 1..127
  std::int64_t startTick = 0;
  std::int64_t lengthTicks = 0;  // > 0; tied notes of a notated file are one sounding note
  Hand hand = Hand::kRight;
  int track = 0;    // the file's track (MIDI) or part (MusicXML), from 0
  int channel = 0;  // 0..15; 9 is percussion and never the learner's
  // What a notated file writes; left at their defaults for a MIDI file.
  Spelling spelling = {};  // so that a note written by its designated fields needs no spelling
  int voice = 0;   // 1.. where the file says
  int staff = 0;   // 1 treble, 2 bass in a two-staff part; 0 unknown
  int finger = 0;  // 1..5; 0 none
  std::uint8_t articulations = 0;  // Articulation bits written on it
  bool operator==(const PieceNote&) const = default;
};

struct TempoChange {
  std::int64_t tick = 0;
  double microsPerQuarter = 500000.0;  // > 0 (readers refuse tempo 0)
};

struct TimeSignature {
  std::int64_t tick = 0;  // always at the start of a bar
  int beats = 4;
  int beatType = 4;  // 1, 2, 4, 8, 16, 32
};

struct KeySignature {
  std::int64_t tick = 0;
  int fifths = 0;  // -7..7: flats negative, sharps positive
  bool minor = false;
  // The readers' default C major where the file writes no key signature: the notation then
  // estimates the key from the notes, and the MIDI writer leaves it out.
  bool implied = false;
};

// A slur a notated file writes over notes of one staff: from the note `from` to the note `to`
// (indices into Piece::notes, `to` later than `from`).
struct Slur {
  int from = 0;
  int to = 0;
  int placement = 0;  // -1 above, +1 below; 0 where the file leaves it to the engraver
};

// A dynamic as written, for the staff to show: a name ("p", "mf", "sfz") at its tick, or a
// crescendo or diminuendo hairpin from its tick to endTick.
struct WrittenDynamic {
  std::int64_t tick = 0;
  std::int64_t endTick = 0;  // a hairpin's end; tick for a name
  int staff = 1;             // 1 under the treble staff (between the two), 2 under the bass
  std::string name;          // empty for a hairpin
  bool crescendo = false;    // a hairpin that opens to the right
};

// A syllable a notated file sets under a note (Piece::notes index): its verse, from 1, and
// whether a hyphen joins it to the next syllable of its word.
struct Lyric {
  int note = 0;
  int verse = 1;
  std::string text;  // UTF-8
  bool hyphenAfter = false;
};

struct Piece {
  std::string title;   // UTF-8; may be empty
  std::string origin;  // composer or source, as the file says ("贝多芬", "英国民歌")
  int ticksPerQuarter = 480;
  // Sorted by startTick, then key.
  std::vector<PieceNote> notes;
  // Each sorted by tick, the first at tick 0 (readers add the defaults: 120 per minute, 4/4, C).
  std::vector<TempoChange> tempos;
  std::vector<TimeSignature> times;
  std::vector<KeySignature> keys;
  // Where the piece ends: the last note's end rounded up to the end of its bar.
  std::int64_t endTick = 0;
  // What a notated file writes beside the notes; a MIDI file has none. Dynamics by tick.
  std::vector<Slur> slurs;
  std::vector<WrittenDynamic> dynamics;
  std::vector<Lyric> lyrics;  // by note, then verse
  // MIDI programs of the channels where the file sets one (-1: not set).
  int programs[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The tick where each bar starts, from the time signatures: bar 1 starts at tick 0, and the
// last entry is endTick (so a piece of N bars gives N + 1 entries).
std::vector<std::int64_t> BarStarts(const Piece& piece);

// Seconds from tick 0 at the piece's own tempo, through its tempo changes.
class TempoMap {
 public:
  explicit TempoMap(const Piece& piece);
  double SecondsAt(std::int64_t tick) const;
  // The inverse: the tick (fractional) at a time in seconds; negative seconds before the start
  // count at the first tempo.
  double TickAt(double seconds) const;
  // The tempo in quarters a minute at a tick, as a learner reads it on the score.
  double QuartersPerMinuteAt(std::int64_t tick) const;

 private:
  struct Segment {
    std::int64_t tick;
    double seconds;
    double secondsPerTick;
  };
  double ticksPerQuarter_;
  std::vector<Segment> segments_;
};

}  // namespace quellwyn::songs
