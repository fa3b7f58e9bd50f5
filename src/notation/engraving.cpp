// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/engraving.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "notation/line_breaks.h"

namespace quellwyn::notation {
namespace {

constexpr int kMiddleLine = 4;
constexpr double kStemLength = 3.5;   // from the head nearest the tip
constexpr double kBeamedStem = 3.0;   // least stem under a beam
constexpr double kAccidentalColumn = 1.15;
constexpr double kAccidentalGap = 0.25;  // between a sign and its head
constexpr double kLedgerReach = 0.36;    // past the head on each side
constexpr double kDotGap = 0.45;         // from the head's edge to the dot's centre
constexpr double kTieGap = 0.15;
constexpr double kStubBeam = 1.1;        // a sixteenth's own beam beside an eighth
// The header: space before the clef, the clef, each sign of the key, the time signature.
constexpr double kSystemIndent = 1.6;
constexpr double kClefWidth = 3.3;
constexpr double kKeySignWidth = 1.0;
constexpr double kTimeWidth = 2.6;
constexpr double kBarPadding = 1.3;  // after a bar line, before the first note
constexpr double kStaffGapLeast = 6.0;

// Steps of the sharps and flats of a key signature on the treble staff; two lower on the bass.
constexpr int kSharpSteps[7] = {8, 5, 9, 6, 3, 7, 4};
constexpr int kFlatSteps[7] = {4, 7, 3, 6, 2, 5, 1};

int StepIndex(char step) {
  constexpr char kOrder[] = "CDEFGAB";
  for (int i = 0; i < 7; ++i) {
    if (kOrder[i] == step) return i;
  }
  return 0;
}

double StepY(double staffTop, int step) {
  return staffTop + (8 - step) / 2.0;
}

int Beams(NoteValue value) {
  switch (value) {
    case NoteValue::kEighth:
      return 1;
    case NoteValue::kSixteenth:
      return 2;
    case NoteValue::kThirtySecond:
      return 3;
    default:
      return 0;
  }
}

bool Stemmed(NoteValue value) {
  return value != NoteValue::kWhole;
}

// Horizontal space an onset takes for the time to the next one: more for longer notes, though
// not in proportion, so that a bar of sixteenths is not crushed beside one of halves.
double SpaceFor(int units) {
  const double quarters = std::max(1, units) / double{kUnitsPerQuarter};
  return 1.0 + 2.6 * std::pow(quarters, 0.55);
}

// The onsets of a bar over both staves, and what they need before and after them.
struct Column {
  int units = 0;
  double before = 0;  // accidentals and heads pushed left of the stem
  double after = 0;   // dots and heads pushed right of the stem
  double x = 0;       // from the bar's left line
};

struct HeadPlace {
  int step = 0;
  bool otherSide = false;  // a second of a chord: beside the stem on its other side
};

// Which heads of a chord go to the other side of the stem: of two a second apart, the upper for
// an up-stem, the lower for a down-stem, alternating through clusters.
std::vector<HeadPlace> PlaceHeads(const std::vector<int>& steps, bool up) {
  std::vector<HeadPlace> heads;
  for (int s : steps) heads.push_back({s, false});
  if (up) {
    for (std::size_t i = 1; i < heads.size(); ++i) {
      heads[i].otherSide = heads[i].step - heads[i - 1].step == 1 && !heads[i - 1].otherSide;
    }
  } else {
    for (std::size_t i = heads.size() - 1; i-- > 0;) {
      heads[i].otherSide = heads[i + 1].step - heads[i].step == 1 && !heads[i + 1].otherSide;
    }
  }
  return heads;
}

bool HasSecond(const std::vector<int>& steps) {
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i] - steps[i - 1] == 1) return true;
  }
  return false;
}

std::vector<int> StepsOf(const WrittenEvent& event, int staff) {
  std::vector<int> steps;
  for (const WrittenKey& k : event.keys) steps.push_back(StaffStepOf(k.spelling, staff));
  std::sort(steps.begin(), steps.end());
  return steps;
}

const WrittenEvent* NoteAt(const std::vector<WrittenEvent>& events, int start) {
  for (const WrittenEvent& e : events) {
    if (e.start == start && !e.IsRest()) return &e;
  }
  return nullptr;
}

double HeadHalfWidthOf(NoteValue value) {
  return value == NoteValue::kWhole ? kWholeHeadHalfWidth : kHeadHalfWidth;
}

// Where both voices of a staff start a note together: which stands aside to the right (0 the
// upper, 1 the lower; -1 neither), and by how much. Heads a third or more apart stand in one
// column, and a unison of the same head and dots is written once with both stems. A second, or
// voices that cross, puts the upper voice to the right; a unison of different heads, the lower.
struct VoiceShift {
  int voice = -1;
  double by = 0;
};

VoiceShift VoiceShiftAt(const WrittenBar& bar, int staff, int start) {
  const WrittenEvent* upper = NoteAt(bar.events, start);
  const WrittenEvent* lower = NoteAt(bar.lowerVoice, start);
  if (upper == nullptr || lower == nullptr) return {};
  const std::vector<int> up = StepsOf(*upper, staff), down = StepsOf(*lower, staff);
  const int gap = up.front() - down.back();
  if (gap >= 2) return {};
  const NoteValue a = upper->duration.value, b = lower->duration.value;
  const auto hollow = [](NoteValue v) { return v == NoteValue::kWhole || v == NoteValue::kHalf; };
  const bool sameHead = hollow(a) == hollow(b) &&
                        (a == NoteValue::kWhole) == (b == NoteValue::kWhole) &&
                        upper->duration.dotted == lower->duration.dotted;
  if (gap == 0 && up.size() == 1 && down.size() == 1 && sameHead) return {};
  return {gap == 0 ? 1 : 0, HeadHalfWidthOf(a) + HeadHalfWidthOf(b)};
}

// The columns of accidentals before a chord, counted from the heads outwards: a sign goes to
// the nearest column where no sign within six steps stands already, from the top down.
std::vector<int> AccidentalColumns(const std::vector<int>& stepsWithSigns) {
  std::vector<int> columns(stepsWithSigns.size(), 0);
  std::vector<std::vector<int>> taken;
  for (std::size_t i = stepsWithSigns.size(); i-- > 0;) {
    int c = 0;
    for (;; ++c) {
      if (c == static_cast<int>(taken.size())) taken.emplace_back();
      const auto& inColumn = taken[static_cast<std::size_t>(c)];
      if (std::none_of(inColumn.begin(), inColumn.end(),
                       [&](int s) { return std::abs(s - stepsWithSigns[i]) < 6; }))
        break;
    }
    taken[static_cast<std::size_t>(c)].push_back(stepsWithSigns[i]);
    columns[i] = c;
  }
  return columns;
}

// The signs before a chord, as (step, alter), low to high.
std::vector<std::pair<int, int>> SignsOf(const WrittenEvent& event, int staff) {
  std::vector<std::pair<int, int>> signs;
  for (const WrittenKey& k : event.keys) {
    if (k.showAccidental) signs.emplace_back(StaffStepOf(k.spelling, staff), k.spelling.alter);
  }
  std::sort(signs.begin(), signs.end());
  return signs;
}

int CountColumns(const std::vector<std::pair<int, int>>& signs) {
  std::vector<int> steps;
  for (const auto& s : signs) steps.push_back(s.first);
  const std::vector<int> columns = AccidentalColumns(steps);
  return columns.empty() ? 0 : *std::max_element(columns.begin(), columns.end()) + 1;
}

// The beat a note's beam belongs to: a quarter in simple time, a dotted quarter in compound
// time, the whole bar of 3/8 or 2/8; in 4/4, two beats of plain eighths share a beam.
int BeamGroupLength(const WrittenBar& bar) {
  if (bar.beatType == 8) return bar.beats % 3 == 0 && bar.beats > 3 ? 36 : bar.length;
  if (bar.beatType == 2) return 2 * kUnitsPerQuarter;
  if (bar.beatType == 16) return bar.length;
  return kUnitsPerQuarter;
}

struct PlacedHead {
  double x = 0;
  double y = 0;
  int step = 0;
  int note = -1;
  int key = 0;
};

// What the engraver keeps of each event, to join beams and ties once its neighbours are known.
struct PlacedEvent {
  const WrittenEvent* event = nullptr;
  int staff = 0;
  int system = 0;
  double x = 0;  // the stem side's head column centre
  bool up = true;
  double stemX = 0;
  double stemBase = 0;  // the far head's y, where the stem starts
  double stemTip = 0;   // the near head's y ± the stem: moved by a beam
  double nearHeadY = 0;
  std::vector<PlacedHead> heads;
  int beamGroup = -1;  // within the staff, -1 none
  bool tiedIn = false;
  bool stemmed = false;
  int voice = 0;
  bool twoVoices = false;  // the bar writes a second voice on this staff
  std::uint8_t articulations = 0;  // of its notes, where it is not a tied continuation
  double markEdge = 0;             // how far its articulations reach out, on their side
  int markSide = 0;                // that side: -1 above, +1 below, 0 none
  std::vector<int> fingers;  // low note to high
};

class Engraver {
 public:
  Engraver(const WrittenPiece& written, std::span<const int> fingers, double width)
      : written_(written), fingers_(fingers), width_(width) {}

  EngravedPage Run();

 private:
  struct BarLayout {
    std::vector<Column> columns;
    double width = 0;
    double prefix = 0;  // a key or time signature changing at this bar
    bool keyChange = false, timeChange = false;
  };

  BarLayout LayOutBar(std::size_t b) const;
  double HeaderWidth(std::size_t firstBar, bool withTime) const;
  void EngraveSystem(std::size_t first, std::size_t end, bool last, EngravedSystem& system);
  void EngraveStaffBar(EngravedSystem& system, int staff, std::size_t b, double barLeft,
                       const BarLayout& layout, double stretch);
  // One voice of a staff's bar; a staff of two voices has its stems of the first up and of the
  // second down, and their rests moved apart.
  void EngraveVoice(EngravedSystem& system, int staff, int voice, std::size_t b, double barLeft,
                    const BarLayout& layout, double stretch);
  void EngraveHeader(EngravedSystem& system, std::size_t firstBar, bool withTime);
  void EngraveSignatures(EngravedSystem& system, int staff, double x, const WrittenBar& bar,
                         bool key, bool time) const;
  void FinishStaff(EngravedSystem& system, int staff);
  void FinishVoice(EngravedSystem& system, int staff, std::vector<PlacedEvent>& events);
  void EngraveTies(EngravedPage& page);
  // Slurs of one staff that this system shows, whole or the part of one that runs on from the
  // system before or to the next; added to `out` before the staves are moved apart.
  void EngraveSlurs(int staff, std::size_t first, std::size_t end, const EngravedSystem& system,
                    std::vector<Engraved>& out) const;
  void EngraveDynamics(int staff, std::size_t first, std::size_t end, const EngravedSystem& system,
                       double below, std::vector<Engraved>& out) const;
  void EngraveArticulations(int staff, std::vector<Engraved>& out);
  // Each verse of a staff's lyrics on a row of its own under it; gives how far the rows reach down
  // (-1e9 without lyrics), so that dynamics stand below them.
  double EngraveLyrics(int staff, EngravedSystem& system, std::vector<Engraved>& out) const;
  const PlacedEvent* PlacedOf(int staff, int note) const;
  // How far the ink of a staff's events reaches between x0 and x1 (exclusive), on one side:
  // the least y above (side -1), the most below (+1); `none` where nothing stands there.
  double InkReach(int staff, double x0, double x1, int side, double none) const;

  const WrittenPiece& written_;
  std::span<const int> fingers_;
  double width_;
  std::vector<BarLayout> layouts_;
  std::vector<int> barOfNote_;  // the bar where each note of the piece is written first; -1 none
  std::map<int, std::vector<std::size_t>> lyricsOfNote_;  // indices into written_.lyrics
  // Events of each voice of each staff (staff * 2 + voice) of the system being engraved, then of
  // the page (for ties).
  std::vector<PlacedEvent> events_[4];
  std::vector<PlacedEvent> pageEvents_[4];
  int systemIndex_ = 0;
  int nextBeamGroup_ = 0;
};

Engraver::BarLayout Engraver::LayOutBar(std::size_t b) const {
  BarLayout layout;
  std::map<int, Column> columns;
  const WrittenBar& ref = written_.staves[0].bars[b];
  columns[ref.length].units = ref.length;
  for (int staff = 0; staff < 2; ++staff) {
    if (b >= written_.staves[staff].bars.size()) continue;
    const WrittenBar& staffBar = written_.staves[staff].bars[b];
    std::vector<const WrittenEvent*> both;
    for (const WrittenEvent& e : staffBar.events) both.push_back(&e);
    for (const WrittenEvent& e : staffBar.lowerVoice) both.push_back(&e);
    for (const WrittenEvent* voiced : both) {
      const WrittenEvent& event = *voiced;
      Column& c = columns[event.start];
      c.units = event.start;
      const VoiceShift shift = VoiceShiftAt(staffBar, staff, event.start);
      if (shift.voice >= 0) c.after = std::max(c.after, shift.by);
      if (event.IsRest()) {
        c.after = std::max(c.after, 0.6);
        continue;
      }
      const std::vector<int> steps = StepsOf(event, staff);
      const int signColumns = CountColumns(SignsOf(event, staff));
      double before = signColumns * kAccidentalColumn + (signColumns ? kAccidentalGap : 0);
      double after = event.duration.dotted ? 2 * kDotGap + 0.2 : 0;
      // A second puts a head beyond the stem: to the right of an up-stem, left of a down-stem.
      if (HasSecond(steps)) {
        before += 2 * kHeadHalfWidth;
        after += 2 * kHeadHalfWidth;
      }
      // Room for the widest syllable sung on it, centred under the note.
      for (const WrittenKey& key : event.keys) {
        const auto sung = lyricsOfNote_.find(key.note);
        if (sung == lyricsOfNote_.end()) continue;
        for (const std::size_t l : sung->second) {
          const WrittenLyric& lyric = written_.lyrics[l];
          const double half = LyricWidth(lyric.text) / 2 + (lyric.hyphenAfter ? 0.5 : 0.15);
          before = std::max(before, half - kHeadHalfWidth);
          after = std::max(after, half - kHeadHalfWidth);
        }
      }
      c.before = std::max(c.before, before);
      c.after = std::max(c.after, after);
    }
  }
  double x = kBarPadding;
  const Column* previous = nullptr;
  for (auto& [units, column] : columns) {
    if (previous) {
      const double least = previous->after + column.before + 2 * kHeadHalfWidth + 0.5;
      x += std::max(SpaceFor(units - previous->units), least);
    } else {
      x += column.before;
    }
    column.x = x;
    layout.columns.push_back(column);
    previous = &column;
  }
  // The bar's end column is its right line: the last onset's space runs up to it.
  const Column& end = layout.columns.back();
  layout.width = end.x;
  if (b > 0) {
    const WrittenBar& before = written_.staves[0].bars[b - 1];
    layout.keyChange = before.key.fifths != ref.key.fifths;
    layout.timeChange = before.beats != ref.beats || before.beatType != ref.beatType;
    if (layout.keyChange)
      layout.prefix += std::max(1, std::abs(ref.key.fifths)) * kKeySignWidth + 0.8;
    if (layout.timeChange) layout.prefix += kTimeWidth;
  }
  return layout;
}

double Engraver::HeaderWidth(std::size_t firstBar, bool withTime) const {
  const WrittenBar& bar = written_.staves[0].bars[firstBar];
  double w = kSystemIndent + kClefWidth + std::abs(bar.key.fifths) * kKeySignWidth + 0.6;
  if (withTime) w += kTimeWidth;
  return w;
}

void Engraver::EngraveSignatures(EngravedSystem& system, int staff, double x, const WrittenBar& bar,
                                 bool key, bool time) const {
  const double top = system.staffTop[staff];
  if (key) {
    const int n = std::abs(bar.key.fifths);
    const int* steps = bar.key.fifths > 0 ? kSharpSteps : kFlatSteps;
    for (int i = 0; i < n; ++i) {
      const int step = steps[i] - 2 * staff;
      system.symbols.push_back({Symbol::kAccidental, x + (i + 1) * kKeySignWidth, StepY(top, step),
                                0, 0, bar.key.fifths > 0 ? 1 : -1, staff});
    }
    x += n * kKeySignWidth + 0.6;
  }
  if (time) {
    const double centre = x + kTimeWidth / 2 - 0.2;
    system.symbols.push_back({Symbol::kTimeDigits, centre, top + 1, 0, 0, bar.beats, staff});
    system.symbols.push_back({Symbol::kTimeDigits, centre, top + 3, 0, 0, bar.beatType, staff});
  }
}

void Engraver::EngraveHeader(EngravedSystem& system, std::size_t firstBar, bool withTime) {
  const WrittenBar& bar = written_.staves[0].bars[firstBar];
  for (int staff = 0; staff < 2; ++staff) {
    const double top = system.staffTop[staff];
    system.symbols.push_back({Symbol::kClef, kSystemIndent + 0.3, StepY(top, 0), 0, 0, staff, staff});
    EngraveSignatures(system, staff, kSystemIndent + kClefWidth, bar, true, withTime);
  }
}

EngravedPage Engraver::Run() {
  EngravedPage page;
  page.width = width_;
  const std::size_t barCount = written_.staves[0].bars.size();
  if (barCount == 0) return page;
  for (std::size_t i = 0; i < written_.lyrics.size(); ++i) lyricsOfNote_[written_.lyrics[i].note].push_back(i);
  for (std::size_t b = 0; b < barCount; ++b) layouts_.push_back(LayOutBar(b));
  for (const WrittenStaff& staff : written_.staves) {
    for (std::size_t b = 0; b < staff.bars.size(); ++b) {
      for (const auto* voice : {&staff.bars[b].events, &staff.bars[b].lowerVoice}) {
        for (const WrittenEvent& e : *voice) {
          for (const WrittenKey& k : e.keys) {
            if (k.note < 0) continue;
            if (std::size_t(k.note) >= barOfNote_.size()) barOfNote_.resize(std::size_t(k.note) + 1, -1);
            int& bar = barOfNote_[std::size_t(k.note)];
            if (bar < 0) bar = int(b);
          }
        }
      }
    }
  }

  // A signature that changes at a system's first bar is in its header instead.
  BarWidths widths;
  for (std::size_t b = 0; b < barCount; ++b) {
    widths.first.push_back(HeaderWidth(b, b == 0 || layouts_[b].timeChange) + layouts_[b].width);
    widths.after.push_back(layouts_[b].width + layouts_[b].prefix);
  }
  const std::vector<std::size_t> starts = LineStarts(widths, width_);
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t first = starts[line];
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : barCount;
    EngravedSystem system;
    EngraveSystem(first, end, end == barCount, system);
    system.top = page.height;
    page.height += system.height;
    for (std::size_t i = 0; i < system.bars.size(); ++i)
      page.barPlaces.emplace_back(static_cast<int>(page.systems.size()), static_cast<int>(i));
    page.systems.push_back(std::move(system));
    ++systemIndex_;
  }
  EngraveTies(page);
  return page;
}

void Engraver::EngraveSystem(std::size_t first, std::size_t end, bool last,
                             EngravedSystem& system) {
  const bool withTime = first == 0 || layouts_[first].timeChange;
  const double header = HeaderWidth(first, withTime);
  double natural = 0;
  for (std::size_t b = first; b < end; ++b)
    natural += layouts_[b].width + (b == first ? 0 : layouts_[b].prefix);
  // Justified to the right edge; the last system only when it is nearly full already.
  double stretch = natural > 0 ? (width_ - header) / natural : 1;
  if (last && stretch > 1.35) stretch = 1;
  stretch = std::max(stretch, 0.5);

  // Laid out with both staves at 0 first, then moved apart as far as their contents need.
  system.staffTop[0] = system.staffTop[1] = 0;
  for (auto& lane : events_) lane.clear();
  std::vector<Engraved> staffSymbols[2];
  double x = header;
  for (std::size_t b = first; b < end; ++b) {
    const BarLayout& layout = layouts_[b];
    if (b != first && (layout.keyChange || layout.timeChange)) {
      for (int staff = 0; staff < 2; ++staff) {
        EngravedSystem scratch;
        EngraveSignatures(scratch, staff, x, written_.staves[0].bars[b], layout.keyChange,
                          layout.timeChange);
        for (Engraved& e : scratch.symbols) staffSymbols[staff].push_back(e);
      }
      x += layout.prefix;
    }
    EngravedBar bar;
    bar.bar = static_cast<int>(b);
    bar.left = x;
    for (const Column& c : layout.columns) bar.onsets.emplace_back(c.units, x + c.x * stretch);
    bar.right = x + layout.width * stretch;
    for (int staff = 0; staff < 2; ++staff) {
      EngravedSystem scratch;
      EngraveStaffBar(scratch, staff, b, x, layout, stretch);
      for (Engraved& e : scratch.symbols) staffSymbols[staff].push_back(e);
    }
    system.bars.push_back(std::move(bar));
    x = system.bars.back().right;
  }
  for (int staff = 0; staff < 2; ++staff) {
    EngravedSystem scratch;
    FinishStaff(scratch, staff);
    for (Engraved& e : scratch.symbols) staffSymbols[staff].push_back(e);
  }
  for (int staff = 0; staff < 2; ++staff) {
    EngraveArticulations(staff, staffSymbols[staff]);
    EngraveSlurs(staff, first, end, system, staffSymbols[staff]);
    const double lyricsBottom = EngraveLyrics(staff, system, staffSymbols[staff]);
    EngraveDynamics(staff, first, end, system, lyricsBottom, staffSymbols[staff]);
  }

  // How far each staff's symbols reach above its top line and below its bottom one.
  const auto reach = [](const std::vector<Engraved>& symbols) {
    double up = 0, down = 4;
    for (const Engraved& e : symbols) {
      const bool spans = e.symbol == Symbol::kTie || e.symbol == Symbol::kBeam ||
                         e.symbol == Symbol::kStem || e.symbol == Symbol::kSlur;
      double lo = std::min(e.y, spans ? e.y2 : e.y);
      double hi = std::max(e.y, spans ? e.y2 : e.y);
      // A slur's curve beyond its ends; a dynamic's letters and a hairpin's opening about its y.
      if (e.symbol == Symbol::kSlur) {
        const double bulge = 0.75 * SlurBulge(std::hypot(e.x2 - e.x, e.y2 - e.y));
        (e.value < 0 ? lo : hi) += e.value * bulge;
      }
      if (e.symbol == Symbol::kDynamic || e.symbol == Symbol::kHairpin) {
        lo -= 0.8;
        hi += 0.8;
      }
      if (e.symbol == Symbol::kLyric) {
        lo -= 1.3;
        hi += 0.4;
      }
      up = std::min(up, lo - 0.8);
      down = std::max(down, hi + 0.8);
    }
    return std::pair{up, down};
  };
  const auto [trebleUp, trebleDown] = reach(staffSymbols[0]);
  const auto [bassUp, bassDown] = reach(staffSymbols[1]);
  system.staffTop[0] = std::max(3.0, -trebleUp + 1.5);
  system.staffTop[1] = system.staffTop[0] + 4 + std::max(kStaffGapLeast, (trebleDown - 4) - bassUp);
  system.height = system.staffTop[1] + std::max(7.0, bassDown + 3.0);
  for (int staff = 0; staff < 2; ++staff) {
    const double shift = system.staffTop[staff];
    for (Engraved& e : staffSymbols[staff]) {
      e.y += shift;
      e.y2 += shift;
      system.symbols.push_back(e);
    }
    for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) {
      for (PlacedEvent& p : events_[lane]) {
        for (PlacedHead& h : p.heads) h.y += shift;
        p.stemBase += shift;
        p.stemTip += shift;
        p.nearHeadY += shift;
        p.system = systemIndex_;
        pageEvents_[lane].push_back(p);
      }
    }
  }

  // Staves, the brace and the lines that join them, bar lines through both, bar numbers.
  const double right = system.bars.back().right;
  const double top = system.staffTop[0], bottom = system.staffTop[1] + 4;
  for (int staff = 0; staff < 2; ++staff)
    system.symbols.push_back({Symbol::kStaffLines, kSystemIndent, system.staffTop[staff], right, 0, 0, staff});
  system.symbols.push_back({Symbol::kBrace, kSystemIndent - 0.35, top, 0, bottom});
  system.symbols.push_back({Symbol::kSystemLine, kSystemIndent, top, 0, bottom});
  for (std::size_t i = 0; i < system.bars.size(); ++i) {
    const bool final = last && i + 1 == system.bars.size();
    const double at = system.bars[i].right;
    system.symbols.push_back({final ? Symbol::kFinalBarLine : Symbol::kBarLine,
                              final ? at - kThickBarLineThickness / 2 : at, top, 0, bottom});
  }
  if (first > 0) {
    system.symbols.push_back({Symbol::kBarNumber, kSystemIndent, top - 1.6, 0, 0,
                              static_cast<int>(first) + 1});
  }
  EngraveHeader(system, first, withTime);
}

void Engraver::EngraveStaffBar(EngravedSystem& out, int staff, std::size_t b, double barLeft,
                               const BarLayout& layout, double stretch) {
  if (b >= written_.staves[staff].bars.size()) return;
  for (int voice = 0; voice < 2; ++voice) EngraveVoice(out, staff, voice, b, barLeft, layout, stretch);
}

void Engraver::EngraveVoice(EngravedSystem& out, int staff, int voice, std::size_t b,
                            double barLeft, const BarLayout& layout, double stretch) {
  const WrittenBar& bar = written_.staves[staff].bars[b];
  const std::vector<WrittenEvent>& events = *(voice == 0 ? &bar.events : &bar.lowerVoice);
  if (events.empty()) return;
  const bool twoVoices = !bar.lowerVoice.empty();
  const int lane = 2 * staff + voice;
  const auto columnX = [&](int units) {
    for (const Column& c : layout.columns) {
      if (c.units == units) return barLeft + c.x * stretch;
    }
    return barLeft + layout.columns.front().x * stretch;
  };
  const int groupLength = BeamGroupLength(bar);

  // Beam groups: notes of a beam's beat, eighths or shorter, none a rest; triplets apart.
  std::vector<int> groupOf(events.size(), -1);
  {
    std::size_t i = 0;
    while (i < events.size()) {
      const WrittenEvent& e = events[i];
      if (e.IsRest() || Beams(e.duration.value) == 0) {
        ++i;
        continue;
      }
      const int beat = e.start / groupLength;
      std::size_t j = i + 1;
      while (j < events.size() && !events[j].IsRest() &&
             Beams(events[j].duration.value) > 0 && events[j].start / groupLength == beat &&
             events[j].duration.triplet == e.duration.triplet)
        ++j;
      // 4/4: two beats of plain eighths go under one beam, as the half bar reads.
      if (bar.beats == 4 && bar.beatType == 4 && beat % 2 == 0) {
        const auto plainEighths = [&](std::size_t from, std::size_t to) {
          if (to - from != 2) return false;
          for (std::size_t k = from; k < to; ++k) {
            const WrittenDuration& d = events[k].duration;
            if (d.value != NoteValue::kEighth || d.dotted || d.triplet || events[k].IsRest())
              return false;
          }
          return events[from].start % kUnitsPerQuarter == 0;
        };
        std::size_t k = j;
        while (k < events.size() && k < j + 2 && events[k].start / groupLength == beat + 1)
          ++k;
        if (plainEighths(i, j) && plainEighths(j, k)) j = k;
      }
      if (j - i >= 2) {
        const int group = nextBeamGroup_++;
        for (std::size_t k = i; k < j; ++k) groupOf[k] = group;
      }
      i = j;
    }
  }

  // Stem directions: a beam's group as one, by its note farthest from the middle line.
  std::vector<bool> up(events.size(), true);
  for (std::size_t i = 0; i < events.size(); ++i) {
    int farAbove = 0, farBelow = 0;
    for (std::size_t k = 0; k < events.size(); ++k) {
      if (k != i && (groupOf[i] < 0 || groupOf[k] != groupOf[i])) continue;
      const std::vector<int> steps = StepsOf(events[k], staff);
      if (steps.empty()) continue;
      farAbove = std::max(farAbove, steps.back() - kMiddleLine);
      farBelow = std::max(farBelow, kMiddleLine - steps.front());
    }
    // On the middle line, or as far above as below: down. Two voices: the first up, the second
    // down.
    up[i] = twoVoices ? voice == 0 : farBelow > farAbove;
  }

  const double top = 0;  // the staff is laid out at 0 and moved later
  // A tie from the bar before: its first note's fingers were written where the note began.
  const std::vector<PlacedEvent>& before = events_[lane].empty() ? pageEvents_[lane] : events_[lane];
  bool tiedIn = !before.empty() && before.back().event->tieToNext;

  for (std::size_t i = 0; i < events.size(); ++i) {
    const WrittenEvent& event = events[i];
    double x = columnX(event.start);
    if (event.IsRest()) {
      const bool wholeBar = event.duration.value == NoteValue::kWhole && event.start == 0 &&
                            event.length == bar.length;
      const double restX =
          wholeBar ? (barLeft + barLeft + layout.width * stretch) / 2 : x;
      // With two voices, each voice's rests stand out of the other's way, above and below.
      const int apart = event.duration.value <= NoteValue::kHalf ? 4 : 6;
      const int middle = twoVoices ? (voice == 0 ? kMiddleLine + apart : kMiddleLine - apart)
                                   : kMiddleLine;
      out.symbols.push_back({Symbol::kRest, restX, StepY(top, middle), 0, 0,
                             static_cast<int>(event.duration.value), staff});
      if (event.duration.dotted)
        out.symbols.push_back({Symbol::kDot, restX + 1.2, StepY(top, middle + 1)});
      tiedIn = false;
      continue;
    }
    // Beside the other voice's heads where they would touch.
    const double column = x;
    const VoiceShift shift = VoiceShiftAt(bar, staff, event.start);
    if (shift.voice == voice) x += shift.by;
    PlacedEvent placed;
    placed.event = &event;
    placed.staff = staff;
    placed.voice = voice;
    placed.twoVoices = twoVoices;
    placed.up = up[i];
    placed.beamGroup = groupOf[i];
    placed.tiedIn = tiedIn;
    const std::vector<int> steps = StepsOf(event, staff);
    const std::vector<HeadPlace> heads = PlaceHeads(steps, placed.up);
    // The stem stands at the right edge of the heads of an up-stem, the left edge of a down one.
    placed.x = x;
    placed.stemX = placed.up ? x + kHeadHalfWidth - kStemThickness / 2
                             : x - kHeadHalfWidth + kStemThickness / 2;
    const double shiftSide = placed.up ? 2 * kHeadHalfWidth - kStemThickness
                                       : -(2 * kHeadHalfWidth - kStemThickness);
    double leftmost = x - kHeadHalfWidth, rightmost = x + kHeadHalfWidth;
    std::vector<WrittenKey> keys = event.keys;
    std::sort(keys.begin(), keys.end(), [&](const WrittenKey& lo, const WrittenKey& hi) {
      return StaffStepOf(lo.spelling, staff) < StaffStepOf(hi.spelling, staff);
    });
    for (std::size_t h = 0; h < heads.size(); ++h) {
      const double hx = x + (heads[h].otherSide ? shiftSide : 0);
      leftmost = std::min(leftmost, hx - kHeadHalfWidth);
      rightmost = std::max(rightmost, hx + kHeadHalfWidth);
      const double hy = StepY(top, heads[h].step);
      out.symbols.push_back({Symbol::kHead, hx, hy, 0, 0, static_cast<int>(event.duration.value),
                             staff, keys[h].note});
      placed.heads.push_back({hx, hy, heads[h].step, keys[h].note, keys[h].key});
    }
    // Ledger lines, as wide as the heads they carry.
    for (int s = -2; s >= steps.front(); s -= 2)
      out.symbols.push_back({Symbol::kLedgerLine, leftmost - kLedgerReach, StepY(top, s),
                             rightmost + kLedgerReach, StepY(top, s)});
    for (int s = 10; s <= steps.back(); s += 2)
      out.symbols.push_back({Symbol::kLedgerLine, leftmost - kLedgerReach, StepY(top, s),
                             rightmost + kLedgerReach, StepY(top, s)});
    // Accidentals in columns before the leftmost head.
    const auto signs = SignsOf(event, staff);
    std::vector<int> signSteps;
    for (const auto& s : signs) signSteps.push_back(s.first);
    const std::vector<int> columns = AccidentalColumns(signSteps);
    // A voice moved aside keeps its signs before the other voice's heads.
    const double signsRight = std::min(leftmost, column - kHeadHalfWidth);
    for (std::size_t s = 0; s < signs.size(); ++s) {
      const double right = signsRight - kAccidentalGap - columns[s] * kAccidentalColumn;
      out.symbols.push_back({Symbol::kAccidental, right, StepY(top, signs[s].first), 0, 0,
                             signs[s].second, staff});
    }
    // Dots in the space of each head, or the space above one on a line.
    if (event.duration.dotted) {
      std::set<int> dotSteps;
      for (int s : steps) dotSteps.insert(s % 2 == 0 ? s + 1 : s);
      for (int s : dotSteps)
        out.symbols.push_back({Symbol::kDot, rightmost + kDotGap, StepY(top, s)});
    }
    // The stem: from the far head to a stem's length past the near one, and to the middle line
    // at least for notes far off the staff.
    if (Stemmed(event.duration.value)) {
      const double farY = StepY(top, placed.up ? steps.front() : steps.back());
      const double nearY = StepY(top, placed.up ? steps.back() : steps.front());
      const int beams = Beams(event.duration.value);
      double length = kStemLength + (beams > 1 ? (beams - 1) * 0.5 : 0);
      double tip = placed.up ? nearY - length : nearY + length;
      const double middle = StepY(top, kMiddleLine);
      tip = placed.up ? std::min(tip, middle) : std::max(tip, middle);
      placed.stemmed = true;
      placed.stemBase = farY;
      placed.stemTip = tip;
      placed.nearHeadY = nearY;
    }
    // Articulations and fingers, once the stems are known; none on a tied continuation.
    if (!tiedIn) {
      for (const WrittenKey& k : keys) {
        if (k.note >= 0 && std::size_t(k.note) < written_.articulations.size())
          placed.articulations |= written_.articulations[std::size_t(k.note)];
        if (k.note >= 0 && static_cast<std::size_t>(k.note) < fingers_.size() &&
            fingers_[static_cast<std::size_t>(k.note)] > 0)
          placed.fingers.push_back(fingers_[static_cast<std::size_t>(k.note)]);
      }
    }
    events_[lane].push_back(std::move(placed));
    tiedIn = event.tieToNext;
  }
}

// Stems, flags and beams of the system's events of one staff, once all are placed.
void Engraver::FinishStaff(EngravedSystem& out, int staff) {
  for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) FinishVoice(out, staff, events_[lane]);
}

void Engraver::FinishVoice(EngravedSystem& out, int staff, std::vector<PlacedEvent>& events) {
  std::size_t i = 0;
  while (i < events.size()) {
    PlacedEvent& first = events[i];
    if (!Stemmed(first.event->duration.value)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (first.beamGroup >= 0) {
      while (j < events.size() && events[j].beamGroup == first.beamGroup) ++j;
    }
    if (j - i == 1) {
      out.symbols.push_back({Symbol::kStem, first.stemX, first.stemBase, first.stemX, first.stemTip});
      const int flags = Beams(first.event->duration.value);
      if (flags > 0) {
        out.symbols.push_back({Symbol::kFlag, first.stemX, first.stemTip, 0,
                               first.up ? first.stemTip + 1 : first.stemTip - 1, flags, staff});
      }
      i = j;
      continue;
    }
    // A beam: sloped as its first and last notes, at most a space, level where an inner note
    // reaches farther than both ends; set so that no stem is shorter than it should be.
    PlacedEvent& last = events[j - 1];
    const bool up = first.up;
    const double x0 = first.stemX, x1 = last.stemX;
    double slope = 0;
    if (x1 > x0) {
      double rise = last.nearHeadY - first.nearHeadY;
      rise = std::clamp(rise, -1.0, 1.0);
      bool innerFarther = false;
      for (std::size_t k = i + 1; k + 1 < j; ++k) {
        const double y = events[k].nearHeadY;
        const double endFar = up ? std::min(first.nearHeadY, last.nearHeadY)
                                 : std::max(first.nearHeadY, last.nearHeadY);
        innerFarther |= up ? y < endFar : y > endFar;
      }
      slope = innerFarther ? 0 : rise / (x1 - x0);
    }
    int most = 0;
    for (std::size_t k = i; k < j; ++k) most = std::max(most, Beams(events[k].event->duration.value));
    const double least = kBeamedStem + (most - 1) * kBeamSpacing;
    // The beam's line at x0, far enough from every head.
    double at0 = up ? 1e9 : -1e9;
    for (std::size_t k = i; k < j; ++k) {
      const double offset = slope * (events[k].stemX - x0);
      if (up)
        at0 = std::min(at0, events[k].nearHeadY - least - offset);
      else
        at0 = std::max(at0, events[k].nearHeadY + least - offset);
    }
    // Notes far off the staff still bring the beam to the middle line.
    const double middle = StepY(0, kMiddleLine);
    const double endNearMiddle = up ? std::max(at0, at0 + slope * (x1 - x0)) : std::min(at0, at0 + slope * (x1 - x0));
    if (up && endNearMiddle > middle) at0 -= endNearMiddle - middle;
    if (!up && endNearMiddle < middle) at0 += middle - endNearMiddle;
    // Each end on a quarter space of the staff, moved away from the heads: a beam then sits on a
    // line, hangs from it or straddles it, and leaves no thin wedge of paper beside a line.
    const auto onQuarter = [up](double y) { return up ? std::floor(y * 4) / 4 : std::ceil(y * 4) / 4; };
    if (x1 > x0) {
      const double end0 = onQuarter(at0), end1 = onQuarter(at0 + slope * (x1 - x0));
      at0 = end0;
      slope = (end1 - end0) / (x1 - x0);
    } else {
      at0 = onQuarter(at0);
    }
    const auto beamY = [&](double x) { return at0 + slope * (x - x0); };
    // Each beam's centre: the first at the stems' tips, the next further in towards the heads.
    const double inward = up ? 1 : -1;
    const double firstCentre = inward * kBeamThickness / 2;
    for (std::size_t k = i; k < j; ++k) {
      PlacedEvent& e = events[k];
      e.stemTip = beamY(e.stemX);
      out.symbols.push_back({Symbol::kStem, e.stemX, e.stemBase, e.stemX, e.stemTip});
    }
    out.symbols.push_back({Symbol::kBeam, x0 - kStemThickness / 2, beamY(x0) + firstCentre,
                           x1 + kStemThickness / 2, beamY(x1) + firstCentre});
    for (int level = 2; level <= most; ++level) {
      const double shift = firstCentre + inward * (level - 1) * kBeamSpacing;
      std::size_t k = i;
      while (k < j) {
        if (Beams(events[k].event->duration.value) < level) {
          ++k;
          continue;
        }
        std::size_t m = k + 1;
        while (m < j && Beams(events[m].event->duration.value) >= level) ++m;
        double from = events[k].stemX, to = events[m - 1].stemX;
        if (m - k == 1) {
          // Alone at this level: a short beam towards its neighbour in the group.
          if (k == i)
            to = from + kStubBeam;
          else
            from = from - kStubBeam;
        }
        const double a = (from == events[k].stemX) ? from - kStemThickness / 2 : from;
        const double z = (to == events[m - 1].stemX) ? to + kStemThickness / 2 : to;
        out.symbols.push_back({Symbol::kBeam, a, beamY(from) + shift, z, beamY(to) + shift});
        k = m;
      }
    }
    if (first.event->duration.triplet) {
      const double mid = (x0 + x1) / 2;
      out.symbols.push_back({Symbol::kTupletNumber, mid, beamY(mid) - inward * 1.0, 0, 0, 3, staff});
    }
    i = j;
  }
  // Fingers: the right hand's above its notes, the left hand's below, clear of stems and beams
  // and of the staff, stacked with the highest note's finger on top.
  for (const PlacedEvent& e : events) {
    if (e.fingers.empty()) continue;
    // A second voice's fingers go below it, out of the first's way.
    const bool above = staff == 0 && e.voice == 0;
    double outer = above ? std::min(0.0, e.heads.back().y - 0.6) : std::max(4.0, e.heads.front().y + 0.6);
    if (e.stemmed && e.up == above) outer = above ? std::min(outer, e.stemTip) : std::max(outer, e.stemTip);
    if (e.beamGroup >= 0 && e.up == above) outer += above ? -kBeamThickness / 2 : kBeamThickness / 2;
    for (std::size_t f = 0; f < e.fingers.size(); ++f) {
      const std::size_t fromOuter = above ? e.fingers.size() - 1 - f : f;
      const double y = above ? outer - 0.9 - double(fromOuter) * 1.1 : outer + 0.9 + double(fromOuter) * 1.1;
      out.symbols.push_back({Symbol::kFinger, e.x, y, 0, 0, e.fingers[f], staff});
    }
  }
}

// Whether a note's stem stands on `side` of it (-1 above, +1 below).
bool StemOn(const PlacedEvent& p, int side) {
  return p.stemmed && (p.up ? side < 0 : side > 0);
}

// The y of a note's outermost head on `side`.
double OuterHeadY(const PlacedEvent& p, int side) {
  double y = p.heads.front().y;
  for (const PlacedHead& h : p.heads) y = side < 0 ? std::min(y, h.y) : std::max(y, h.y);
  return y;
}

const PlacedEvent* Engraver::PlacedOf(int staff, int note) const {
  for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) {
    for (const PlacedEvent& p : events_[lane]) {
      for (const PlacedHead& h : p.heads) {
        if (h.note == note) return &p;
      }
    }
  }
  return nullptr;
}

double Engraver::InkReach(int staff, double x0, double x1, int side, double none) const {
  double reach = none;
  for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) {
    for (const PlacedEvent& p : events_[lane]) {
      if (p.x <= x0 || p.x >= x1) continue;
      for (const PlacedHead& h : p.heads) {
        const double edge = h.y + side * 0.5;
        reach = side < 0 ? std::min(reach, edge) : std::max(reach, edge);
      }
      if (p.markSide == side) {
        reach = side < 0 ? std::min(reach, p.markEdge) : std::max(reach, p.markEdge);
      }
      if (StemOn(p, side)) {
        const double tip = p.stemTip + side * (p.beamGroup >= 0 ? kBeamThickness : 0);
        reach = side < 0 ? std::min(reach, tip) : std::max(reach, tip);
      }
    }
  }
  return reach;
}

// Staccato, tenuto and accents on the heads' side (with two voices, each voice's outward side),
// nearest first; dots and tenuto lines in the spaces of the staff, accents outside it; a fermata
// over the staff, or under it for the lower voice.
void Engraver::EngraveArticulations(int staff, std::vector<Engraved>& out) {
  constexpr std::uint8_t kOrder[] = {songs::kStaccato, songs::kStaccatissimo, songs::kTenuto,
                                     songs::kAccent, songs::kMarcato};
  for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) {
    for (PlacedEvent& p : events_[lane]) {
      if (p.articulations == 0 || p.heads.empty()) continue;
      const int side = p.twoVoices ? (p.voice == 0 ? -1 : 1) : (p.up ? 1 : -1);
      double y = OuterHeadY(p, side);
      double x = p.x;
      if (StemOn(p, side)) {
        y = p.stemTip + side * (p.beamGroup >= 0 ? kBeamThickness / 2 : 0);
        x = p.stemX;
      }
      bool first = true;
      for (const std::uint8_t mark : kOrder) {
        if ((p.articulations & mark) == 0) continue;
        y += side * (first ? 1.0 : 0.85);
        first = false;
        const bool inside = y > -0.3 && y < 4.3;
        if (inside && (mark == songs::kStaccato || mark == songs::kTenuto ||
                       mark == songs::kStaccatissimo)) {
          // Off the lines, into the space beyond.
          const double line = std::round(y);
          if (std::abs(y - line) < 0.3) y = line + side * 0.5;
        } else if (inside) {
          y = side < 0 ? std::min(y, -0.9) : std::max(y, 4.9);
        }
        out.push_back({Symbol::kArticulation, x, y, double(side), 0, mark, staff});
        p.markSide = side;
        p.markEdge = y + side * 0.45;
      }
      if (p.articulations & songs::kFermata) {
        const int over = p.twoVoices && p.voice == 1 ? 1 : -1;
        double edge = over < 0 ? std::min(-1.3, y - 1.2) : std::max(5.3, y + 1.2);
        if (p.markSide != over) {
          const double head = OuterHeadY(p, over) + over * 1.5;
          edge = over < 0 ? std::min(edge, head) : std::max(edge, head);
          if (StemOn(p, over))
            edge = over < 0 ? std::min(edge, p.stemTip - 1.2) : std::max(edge, p.stemTip + 1.2);
        }
        out.push_back({Symbol::kArticulation, p.x, edge, double(over), 0, songs::kFermata, staff});
        p.markSide = over;
        p.markEdge = edge + over * 0.8;
      }
    }
  }
}

void Engraver::EngraveSlurs(int staff, std::size_t first, std::size_t end,
                            const EngravedSystem& system, std::vector<Engraved>& out) const {
  const double left = system.bars.front().left - 0.4, right = system.bars.back().right - 0.3;
  for (const WrittenSlur& slur : written_.slurs) {
    if (slur.staff != staff) continue;
    const auto barOf = [&](int note) {
      return note >= 0 && std::size_t(note) < barOfNote_.size() ? barOfNote_[std::size_t(note)] : -1;
    };
    const int fromBar = barOf(slur.from), toBar = barOf(slur.to);
    if (fromBar < 0 || toBar < fromBar || std::size_t(toBar) < first || std::size_t(fromBar) >= end)
      continue;
    const PlacedEvent* a = std::size_t(fromBar) >= first ? PlacedOf(staff, slur.from) : nullptr;
    const PlacedEvent* b = std::size_t(toBar) < end ? PlacedOf(staff, slur.to) : nullptr;
    // Where the file leaves it: each voice's away from the other; else on the heads' side when
    // the stems agree, and above where they differ.
    int side = slur.placement;
    const PlacedEvent* either = a != nullptr ? a : b;
    if (side == 0 && either != nullptr) {
      if (either->twoVoices) {
        side = either->voice == 0 ? -1 : 1;
      } else if (a != nullptr && b != nullptr && a->up != b->up) {
        side = -1;
      } else {
        side = either->up ? 1 : -1;
      }
    }
    if (side == 0) side = -1;
    // An end at its head, clear of it on the slur's side; at the stem's tip where the stem
    // stands on that side.
    const auto endOf = [&](const PlacedEvent& p) {
      // Outside the note's own marks, as a slur stands over a staccato dot.
      const double marks = p.markSide == side ? p.markEdge + side * 0.3 : side < 0 ? 1e9 : -1e9;
      const auto beyond = [&](double y) { return side < 0 ? std::min(y, marks) : std::max(y, marks); };
      if (StemOn(p, side)) return std::pair{p.stemX, beyond(p.stemTip + side * 0.6)};
      return std::pair{p.x, beyond(OuterHeadY(p, side) + side * 0.75)};
    };
    double x1 = left, y1 = 0, x2 = right, y2 = 0;
    if (a != nullptr) std::tie(x1, y1) = endOf(*a);
    if (b != nullptr) std::tie(x2, y2) = endOf(*b);
    if (a == nullptr && b == nullptr) y1 = y2 = side < 0 ? -1.5 : 5.5;
    if (a == nullptr && b != nullptr) y1 = y2;
    if (b == nullptr && a != nullptr) y2 = y1;
    if (x2 - x1 < 0.5) continue;
    // Raised as far as the notes under it ask, the curve half a space clear of them.
    const double bulge = side * SlurBulge(std::hypot(x2 - x1, y2 - y1));
    double raise = 0;
    for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) {
      for (const PlacedEvent& p : events_[lane]) {
        if (p.x <= x1 + 0.3 || p.x >= x2 - 0.3 || &p == a || &p == b) continue;
        const double ink = InkReach(staff, p.x - 0.01, p.x + 0.01, side, side < 0 ? 1e9 : -1e9);
        const double t = (p.x - x1) / (x2 - x1);
        const double curve = y1 + (y2 - y1) * t + 3 * t * (1 - t) * bulge;
        raise = std::max(raise, side * (ink - curve) + 0.5);
      }
    }
    out.push_back({Symbol::kSlur, x1, y1 + side * raise, x2, y2 + side * raise, side, staff});
  }
}

double Engraver::EngraveLyrics(int staff, EngravedSystem& system, std::vector<Engraved>& out) const {
  struct Sung {
    std::size_t lyric;
    double x;
  };
  // The syllables of this system's notes, in the order of the piece's lyrics.
  std::vector<Sung> sung;
  int verses = 0;
  for (int lane = 2 * staff; lane < 2 * staff + 2; ++lane) {
    for (const PlacedEvent& p : events_[lane]) {
      if (p.tiedIn) continue;
      for (const PlacedHead& h : p.heads) {
        const auto found = lyricsOfNote_.find(h.note);
        if (found == lyricsOfNote_.end()) continue;
        for (const std::size_t l : found->second) {
          if (written_.lyrics[l].staff != staff) continue;
          sung.push_back({l, p.x});
          verses = std::max(verses, written_.lyrics[l].verse);
        }
      }
    }
  }
  if (sung.empty()) return -1e9;
  std::sort(sung.begin(), sung.end(), [](const Sung& a, const Sung& b) { return a.lyric < b.lyric; });
  constexpr double kVerseStep = 1.9;
  // The first verse's baseline: under the staff and below everything its notes reach.
  const double row = std::max(4 + 2.7, InkReach(staff, -1e9, 1e9, 1, -1e9) + 1.7);
  for (std::size_t k = 0; k < sung.size(); ++k) {
    const WrittenLyric& lyric = written_.lyrics[sung[k].lyric];
    const double y = row + (lyric.verse - 1) * kVerseStep;
    out.push_back({Symbol::kLyric, sung[k].x, y, 0, 0, static_cast<int>(system.texts.size()), staff});
    system.texts.push_back(lyric.text);
    if (!lyric.hyphenAfter) continue;
    // Halfway to the next syllable of its verse, or past its end where that is on the next line.
    const double from = sung[k].x + LyricWidth(lyric.text) / 2;
    double to = system.bars.back().right;
    for (std::size_t j = k + 1; j < sung.size(); ++j) {
      const WrittenLyric& next = written_.lyrics[sung[j].lyric];
      if (next.verse != lyric.verse) continue;
      to = sung[j].x - LyricWidth(next.text) / 2;
      break;
    }
    if (to - from > 0.4) out.push_back({Symbol::kHyphen, (from + to) / 2, y, 0, 0, 0, staff});
  }
  return row + (verses - 1) * kVerseStep;
}

void Engraver::EngraveDynamics(int staff, std::size_t first, std::size_t end,
                               const EngravedSystem& system, double below,
                               std::vector<Engraved>& out) const {
  const auto inSystem = [&](const WrittenPlaceInBar& at) { return at.bar >= first && at.bar < end; };
  const auto xOf = [&](const WrittenPlaceInBar& at) {
    const EngravedBar& bar = system.bars[at.bar - first];
    return bar.XAt(at.units);
  };
  const double left = system.bars.front().left + 0.3, right = system.bars.back().right - 0.3;
  struct Mark {
    const WrittenDynamicMark* mark;
    double x0, x1;
  };
  // The names this system shows first, then the hairpins that run through it, clear of a name
  // written where one starts or ends.
  std::vector<Mark> marks;
  for (const WrittenDynamicMark& d : written_.dynamics) {
    if (d.staff == staff && !d.name.empty() && inSystem(d.at) && DynamicCode(d.name) != 0) {
      const double x = xOf(d.at);
      marks.push_back({&d, x, x});
    }
  }
  const std::size_t names = marks.size();
  for (const WrittenDynamicMark& d : written_.dynamics) {
    if (d.staff != staff || !d.name.empty() || d.end.bar < first || d.at.bar >= end) continue;
    double x0 = inSystem(d.at) ? xOf(d.at) - kHeadHalfWidth : left;
    double x1 = inSystem(d.end) ? xOf(d.end) - 0.6 : right;
    for (std::size_t i = 0; i < names; ++i) {
      const WrittenDynamicMark& n = *marks[i].mark;
      const double half = 0.45 * double(n.name.size()) + 0.4;
      if (n.at.bar == d.at.bar && n.at.units == d.at.units) x0 = marks[i].x0 + half;
      if (n.at.bar == d.end.bar && n.at.units == d.end.units) x1 = marks[i].x0 - half;
    }
    if (x1 - x0 >= 1.0) marks.push_back({&d, x0, x1});
  }
  if (marks.empty()) return;
  // One row under the staff, below whatever the notes of the system reach down to there, and
  // below the lyrics.
  double row = std::max(4 + 2.3, below + 1.4);
  for (const Mark& m : marks) {
    const double half = m.mark->name.empty() ? 0 : 0.45 * double(m.mark->name.size()) + 0.3;
    row = std::max(row, InkReach(staff, m.x0 - half - 0.8, m.x1 + half + 0.8, 1, -1e9) + 1.5);
  }
  for (const Mark& m : marks) {
    if (m.mark->name.empty()) {
      out.push_back({Symbol::kHairpin, m.x0, row, m.x1, row, m.mark->crescendo ? 1 : -1, staff});
    } else {
      out.push_back({Symbol::kDynamic, m.x0, row, 0, 0, DynamicCode(m.mark->name), staff});
    }
  }
}

// Ties from each tied head to the same key in the staff's next event, across bar lines and, cut
// in two, across the end of a system.
void Engraver::EngraveTies(EngravedPage& page) {
  for (int lane = 0; lane < 4; ++lane) {
    const int staff = lane / 2;
    const std::vector<PlacedEvent>& events = pageEvents_[lane];
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      const PlacedEvent& from = events[i];
      if (!from.event->tieToNext) continue;
      const PlacedEvent& to = events[i + 1];
      const std::size_t count = from.heads.size();
      for (std::size_t h = 0; h < count; ++h) {
        const PlacedHead& a = from.heads[h];
        const auto b = std::find_if(to.heads.begin(), to.heads.end(),
                                    [&](const PlacedHead& x) { return x.key == a.key; });
        if (b == to.heads.end()) continue;
        // Away from the stem for one note; in a chord, the upper half above and the lower below;
        // with two voices, each voice's away from the other.
        int direction = from.up ? 1 : -1;
        if (count > 1) direction = 2 * h + 1 >= count ? -1 : 1;
        if (count > 1 && 2 * h + 1 == count) direction = from.up ? 1 : -1;
        if (from.twoVoices) direction = from.voice == 0 ? -1 : 1;
        const double dy = direction * 0.45;
        if (from.system == to.system) {
          EngravedSystem& system = page.systems[static_cast<std::size_t>(from.system)];
          system.symbols.push_back({Symbol::kTie, a.x + kHeadHalfWidth * 0.6 + kTieGap, a.y + dy,
                                    b->x - kHeadHalfWidth * 0.6 - kTieGap, b->y + dy, direction,
                                    staff});
        } else {
          EngravedSystem& left = page.systems[static_cast<std::size_t>(from.system)];
          EngravedSystem& right = page.systems[static_cast<std::size_t>(to.system)];
          left.symbols.push_back({Symbol::kTie, a.x + kHeadHalfWidth * 0.6 + kTieGap, a.y + dy,
                                  left.bars.back().right - 0.3, a.y + dy, direction, staff});
          const double start = right.bars.front().left + 0.3;
          right.symbols.push_back({Symbol::kTie, std::min(start, b->x - 2 * kHeadHalfWidth), b->y + dy,
                                   b->x - kHeadHalfWidth * 0.6 - kTieGap, b->y + dy, direction,
                                   staff});
        }
      }
    }
  }
}

}  // namespace

int StaffStepOf(const songs::Spelling& spelling, int staff) {
  const int diatonic = spelling.octave * 7 + StepIndex(spelling.step);
  return diatonic - (staff == 0 ? 4 * 7 + 2 : 2 * 7 + 4);
}

namespace {
constexpr std::string_view kDynamicLetters = "pmfsrzn";
}  // namespace

double LyricWidth(std::string_view text) {
  double width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // By the length of each character's UTF-8 sequence: three bytes and more are CJK and the like.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    width += length >= 3 ? 1.75 : 0.95;
    i += length;
  }
  return width;
}

int DynamicCode(std::string_view name) {
  if (name.empty() || name.size() > 6) return 0;
  int code = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    const std::size_t letter = kDynamicLetters.find(name[i]);
    if (letter == std::string_view::npos) return 0;
    code = code * 8 + static_cast<int>(letter) + 1;
  }
  return code;
}

std::string DynamicName(int code) {
  std::string name;
  for (; code > 0; code /= 8) {
    const int letter = code % 8;
    if (letter == 0) return {};
    name += kDynamicLetters[static_cast<std::size_t>(letter - 1)];
  }
  return name;
}

double EngravedBar::XAt(double units) const {
  if (onsets.empty()) return left;
  if (units <= onsets.front().first) return onsets.front().second;
  for (std::size_t i = 1; i < onsets.size(); ++i) {
    if (units <= onsets[i].first) {
      const auto& [u0, x0] = onsets[i - 1];
      const auto& [u1, x1] = onsets[i];
      return x0 + (x1 - x0) * (units - u0) / std::max(1, u1 - u0);
    }
  }
  return onsets.back().second;
}

EngravedPage Engrave(const WrittenPiece& written, std::span<const int> fingers, double width) {
  return Engraver(written, fingers, width).Run();
}

}  // namespace quellwyn::notation
