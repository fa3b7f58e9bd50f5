// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <vector>

#include "notation/numbered_notation.h"
#include "notation/written_piece.h"

// Where everything of a 简谱 page stands: systems (lines of music) of whole bars across the width,
// the right hand's line over the left's, and in each bar an x for every time something is
// written, shared by both hands so that notes sounding together stand one above the other.
namespace quellwyn::practice {

// Both hands' numbered notation beside the written piece it comes from, bar for bar.
struct NumberedScore {
  const notation::WrittenPiece* written = nullptr;  // outlives the score
  notation::NumberedStaff staves[2];
  // A hand with nothing but rests is left out, as a songbook prints a melody on one line; a piece
  // with no notes at all still shows the right hand's line.
  bool shown[2] = {true, true};
  // Each hand's slurs, by the notes at their ends: a bar and the place of its note in that bar.
  struct Slur {
    int fromBar = 0;
    std::size_t from = 0;
    int toBar = 0;
    std::size_t to = 0;
  };
  std::vector<Slur> slurs[2];
  // Each hand's syllables under its notes, in bar order.
  struct Lyric {
    int bar = 0;
    std::size_t note = 0;  // its place among the bar's notes
    int verse = 1;
    QString text;
  };
  std::vector<Lyric> lyrics[2];
  int verses[2] = {0, 0};

  int BarCount() const { return static_cast<int>(staves[0].bars.size()); }
  const notation::WrittenBar& WrittenBarOf(int bar) const;
  const notation::WrittenEvent& EventOf(int staff, int bar,
                                        const notation::NumberedNote& note) const;
  // The sign drawn before each pitch of a note: ♯ ♭ (doubled) or ♮, or nothing, as the written
  // staff shows its accidentals (once a bar, none on a tied note's continuation).
  std::vector<int> ShownSigns(int staff, int bar, const notation::NumberedNote& note) const;
};
inline constexpr int kNoSign = 99;

NumberedScore NumberedScoreOf(const notation::WrittenPiece& written);

// The digits' face, the interface's own sans, which has clear digits at any size.
QFont NumberedFont(double pixelSize, bool bold = false);

// Lyrics under a line: their size and the step from one verse to the next, in ems of the digits.
inline constexpr double kLyricEm = 0.8;
inline constexpr double kVerseStepEm = 1.1;

// The sizes of a page, all from the digits' pixel size `em`.
struct NumberedMetrics {
  double em = 20;
  double digitWidth = 0;     // the widest advance of 0..7
  double digitHeight = 0;    // their height above the baseline
  double signWidth = 0;      // a small ♯ or ♭ before a digit
  double dotRadius = 0;      // octave dots and augmentation dots
  double dotStep = 0;        // from one octave dot to the next
  double dotClear = 0;       // from a digit's edge to its first octave dot's centre
  double lineWidth = 0;      // underlines, dashes, bar lines
  double underlineTop = 0;   // below the baseline, the first underline's top
  double underlineStep = 0;  // from one underline to the next
  double chordGap = 0;       // between the digits of a chord
  double dashLength = 0;

  static NumberedMetrics For(double em);
  // From a pitch's baseline up to its octave dots' top, and from the line's baseline down to the
  // lowest mark below it (underlines, then the lowest pitch's dots).
  double StackTopOf(const notation::NumberedNote& note) const;
  double DepthOf(const notation::NumberedNote& note) const;
  // Each pitch's baseline above the lowest one's, low to high: a chord stacks its digits with
  // room for the octave dots between them.
  std::vector<double> PitchBottoms(const notation::NumberedNote& note) const;
  // The centre of the k-th dot above (k ≥ 0) a digit whose baseline is at 0, negative upwards;
  // below: under `depth` (the underlines' bottom, or 0).
  double DotAboveY(int k) const;
  double DotBelowY(int k, double depth) const;
  double UnderlinesBottom(int underlines) const;
};

// Where the augmentation dot and the dashes of a note stand, in units from its bar's start. A
// dotted quarter's dot stands on the next beat, as a note would ("5 · 6"); the dot of a shorter
// note follows its digit closely (see NumberedBarPlace::DotXOf).
int DotUnitsOf(const notation::NumberedNote& note);
int DashUnitsOf(const notation::NumberedNote& note, int dash);

// A bar on its system: its bar lines and the centre of what is written at each time.
struct NumberedBarPlace {
  int bar = 0;
  double left = 0;  // the bar line before it (or the system's start)
  double right = 0;
  // Where the place stands at the bar's end: the next bar's first note on the same system, or
  // the bar line closing the system.
  double endX = 0;
  std::vector<int> units;  // ascending
  std::vector<double> xs;  // the centre of what is written at units[i]
  // The centre of the column at `at`, or the nearest before it.
  double XOf(int at) const;
  // The centre of a dotted note's dot.
  double DotXOf(const notation::NumberedNote& note, const NumberedMetrics& m) const;
  // The place of the clock between the columns, by units, so that it moves evenly from one note
  // to the next; before the first column (a lead-in) on it.
  double CursorX(double at, int length) const;
};

struct NumberedSystem {
  double top = 0;     // on the page
  double height = 0;  // to the next system's top
  int firstBar = 0;
  int endBar = 0;        // one past the last
  bool heading = false;  // the first: "1=G" and the time over it
  std::vector<NumberedBarPlace> bars;
  double baseline[2] = {0, 0};           // of each hand's digits, from the system's top
  double lyricsBaseline[2] = {0, 0};     // of the first verse under each hand's line, if any
  double linesTop = 0, linesBottom = 0;  // the bar lines, through both hands' lines
  double inkTop = 0, inkBottom = 0;      // all that is written on the lines
  double right = 0;                      // the last bar line
};

struct NumberedPage {
  NumberedMetrics metrics;
  double width = 0;
  double height = 0;
  double left = 0;  // where the systems start, right of the brace
  std::vector<NumberedSystem> systems;
  std::vector<double> systemTops;
  std::vector<int> systemOfBar;
  int SystemOf(int bar) const;
};

// The digits' size for a view of this size: large enough to read from the piano stool, small
// enough that a few bars fit a line and a few lines the height.
double NumberedEmFor(double width, double height);

NumberedPage LayOutNumbered(const NumberedScore& score, double width,
                            const NumberedMetrics& metrics);

}  // namespace quellwyn::practice
