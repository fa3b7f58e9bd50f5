// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/grid_setting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "notation/key_spelling.h"

namespace quellwyn::notation {
namespace {

using songs::Hand;
using songs::PieceNote;

constexpr int kQuarter = kUnitsPerQuarter;
constexpr int kSixteenth = kQuarter / 4;
constexpr int kTripletEighth = kQuarter / 3;

// A bar as the grid sees it, in units from the start of the piece.
struct BarFrame {
  std::int64_t start = 0;
  int length = 0;
  int beat = kUnitsPerQuarter;  // a beat's units: a half in 2/2, a dotted quarter in 6/8
  bool tripletsAllowed = true;  // in a bar of quarter beats or longer
  bool splitMiddle = false;     // 4/4: the middle of the bar stays visible
  bool compound = false;        // 6/8, 9/8, 12/8: dotted beats, dotted rests
  WrittenBar bar;
};

// A staff's note after snapping, in units from the start of the piece.
struct SetNote {
  std::int64_t start = 0;
  std::int64_t end = 0;
  WrittenKey key;
};

int Mod(std::int64_t value, int m) {
  return static_cast<int>(((value % m) + m) % m);
}

std::vector<BarFrame> BarFrames(const songs::Piece& piece) {
  const std::vector<std::int64_t> starts = songs::BarStarts(piece);
  const std::int64_t tpq = piece.ticksPerQuarter;
  // Bar lines on the 32nds, the least value written: a signature a file puts inside a bar, or a
  // count a quarter that the bar does not divide, would leave a bar no values can fill. A bar
  // that rounds to nothing is left out.
  constexpr int kThirtySecond = kQuarter / 8;
  const auto units = [&](std::int64_t tick) {
    const std::int64_t thirtySeconds = (tick * 8 + tpq / 2) / tpq;
    return thirtySeconds * kThirtySecond;
  };
  songs::KeySignature estimated;
  bool estimatedYet = false;
  std::vector<BarFrame> frames;
  std::size_t nextTime = 0, nextKey = 0;
  songs::TimeSignature time;
  songs::KeySignature key;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    while (nextTime < piece.times.size() && piece.times[nextTime].tick <= starts[i]) {
      time = piece.times[nextTime++];
    }
    while (nextKey < piece.keys.size() && piece.keys[nextKey].tick <= starts[i]) {
      key = piece.keys[nextKey++];
    }
    BarFrame f;
    f.start = units(starts[i]);
    f.length = static_cast<int>(units(starts[i + 1]) - f.start);
    // A piece shorter than a 32nd still gets its first bar, whole.
    if (f.length <= 0 && (!frames.empty() || i + 2 < starts.size())) continue;
    if (f.length <= 0)
      f.length = std::max(kThirtySecond, 4 * kQuarter * time.beats / time.beatType);
    if (key.implied) {
      if (!estimatedYet) estimated = EstimateKey(piece.notes);
      estimatedYet = true;
      key.fifths = estimated.fifths;
      key.minor = estimated.minor;
    }
    const bool compound = time.beatType == 8 && time.beats % 3 == 0 && time.beats > 3;
    f.compound = compound;
    f.beat = compound ? kQuarter * 3 / 2 : std::max(1, 4 * kUnitsPerQuarter / time.beatType);
    f.tripletsAllowed = time.beatType <= 4;
    f.splitMiddle = time.beats == 4 && time.beatType == 4;
    f.bar.startTick = starts[i];
    f.bar.beats = time.beats;
    f.bar.beatType = time.beatType;
    f.bar.key = key;
    frames.push_back(std::move(f));
  }
  return frames;
}

// The grid of each quarter of each bar: sixteenths, or eighth-note triplets.
class BeatGrid {
 public:
  explicit BeatGrid(const std::vector<BarFrame>& bars) : bars_(bars) {
    // One quarter at least, so that a bar the rounding left empty still has a grid.
    for (const BarFrame& bar : bars_) {
      triplet_.emplace_back(std::max(1, (bar.length + kQuarter - 1) / kQuarter), false);
    }
  }

  // Triplets for a quarter only where its points fit them clearly better than sixteenths: a
  // third of the sixteenths' distance or less, and at least one point between two sixteenths.
  void Choose(const std::vector<double>& points) {
    std::map<std::pair<std::size_t, int>, std::vector<double>> byQuarter;
    for (double p : points) byQuarter[QuarterOf(p)].push_back(p);
    for (const auto& [where, inQuarter] : byQuarter) {
      const BarFrame& bar = bars_[where.first];
      const double start = static_cast<double>(bar.start) + where.second * kUnitsPerQuarter;
      if (!bar.tripletsAllowed || bar.length - where.second * kQuarter < kQuarter) continue;
      double sixteenthError = 0, tripletError = 0;
      bool offSixteenths = false;
      for (double p : inQuarter) {
        const double offset = p - start;
        sixteenthError += std::abs(offset - std::round(offset / kSixteenth) * kSixteenth);
        const double triplet = std::round(offset / kTripletEighth) * kTripletEighth;
        tripletError += std::abs(offset - triplet);
        offSixteenths |= Mod(static_cast<std::int64_t>(triplet), kSixteenth) != 0;
      }
      triplet_[where.first][where.second] = offSixteenths && 3 * tripletError < sixteenthError;
    }
  }

  std::int64_t Snap(double p) const {
    const auto [barIndex, quarter] = QuarterOf(p);
    const BarFrame& bar = bars_[barIndex];
    const std::int64_t start = bar.start + std::int64_t{quarter} * kUnitsPerQuarter;
    const int step = triplet_[barIndex][quarter] ? kTripletEighth : kSixteenth;
    const int end = std::min(kUnitsPerQuarter, bar.length - quarter * kUnitsPerQuarter);
    const double offset = std::clamp(p - static_cast<double>(start), 0.0, static_cast<double>(end));
    return start + std::min<std::int64_t>(std::llround(offset / step) * step, end);
  }

  // The least written length at a snapped point.
  int StepAt(std::int64_t u) const {
    const auto [barIndex, quarter] = QuarterOf(static_cast<double>(u));
    return triplet_[barIndex][quarter] ? kTripletEighth : kSixteenth;
  }

  bool IsTriplet(std::size_t barIndex, int quarter) const {
    return quarter >= 0 && quarter < static_cast<int>(triplet_[barIndex].size()) &&
           triplet_[barIndex][static_cast<std::size_t>(quarter)];
  }

 private:
  std::pair<std::size_t, int> QuarterOf(double p) const {
    auto after = std::upper_bound(bars_.begin(), bars_.end(), p, [](double v, const BarFrame& b) {
      return v < static_cast<double>(b.start);
    });
    const std::size_t barIndex = after == bars_.begin() ? 0 : (after - bars_.begin()) - 1;
    const BarFrame& bar = bars_[barIndex];
    const int quarters = static_cast<int>(triplet_[barIndex].size());
    const int quarter =
        static_cast<int>(std::clamp((p - static_cast<double>(bar.start)) / kUnitsPerQuarter, 0.0,
                                    static_cast<double>(quarters - 1)));
    return {barIndex, quarter};
  }

  const std::vector<BarFrame>& bars_;
  std::vector<std::vector<bool>> triplet_;
};

// Whole to 32nd, each plain and dotted, longest first; a dotted 32nd is never written.
constexpr WrittenDuration kPlainValues[] = {
    {NoteValue::kWhole, false, false},     {NoteValue::kHalf, true, false},
    {NoteValue::kHalf, false, false},      {NoteValue::kQuarter, true, false},
    {NoteValue::kQuarter, false, false},   {NoteValue::kEighth, true, false},
    {NoteValue::kEighth, false, false},    {NoteValue::kSixteenth, true, false},
    {NoteValue::kSixteenth, false, false}, {NoteValue::kThirtySecond, false, false}};

// The written values of [from, to) inside one bar, the longest first where the beats allow.
auto WrittenPieces(const BarFrame& bar, std::size_t barIndex, const BeatGrid& grid, int from,
                   int to, bool rest) {
  struct Placed {
    int start;
    int units;
    WrittenDuration value;
  };
  std::vector<Placed> pieces;
  const auto inTriplet = [&](int at) {  // strictly inside a triplet quarter
    return Mod(at, kUnitsPerQuarter) != 0 && grid.IsTriplet(barIndex, at / kUnitsPerQuarter);
  };
  int at = from;
  while (at < to) {
    WrittenDuration chosen;
    int units = 0;
    if (grid.IsTriplet(barIndex, at / kUnitsPerQuarter) &&
        (inTriplet(at) || to - at < kUnitsPerQuarter)) {
      chosen = {NoteValue::kEighth, false, true};
      units = kTripletEighth;
    } else {
      for (const WrittenDuration& value : kPlainValues) {
        const int v = UnitsOf(value);
        const int end = at + v;
        if (end > to || inTriplet(end)) continue;
        if (rest && !bar.compound && value.dotted) continue;
        if (v >= bar.beat) {
          if (Mod(at, bar.beat) != 0) continue;
        } else if (at / bar.beat != (end - 1) / bar.beat) {
          continue;
        }
        if (bar.splitMiddle && at != 0 && at < 2 * kQuarter && end > 2 * kQuarter) continue;
        chosen = value;
        units = v;
        break;
      }
    }
    if (units == 0) {  // a bar whose length the file's ticks cannot give in 32nds
      chosen = kPlainValues[std::size(kPlainValues) - 1];
      units = std::min(UnitsOf(chosen), to - at);
    }
    pieces.push_back({at, units, chosen});
    at += units;
  }
  return pieces;
}

// Each bar's accidentals: a sign where the step and octave's alter differs from the one in force
// (the key's, or the last shown in the bar); a tied note's continuation shows none.
void MarkAccidentals(WrittenBar& bar, bool tiedIn) {
  std::map<std::pair<char, int>, int> inForce;
  for (WrittenEvent& event : bar.events) {
    for (WrittenKey& k : event.keys) {
      const auto place = std::make_pair(k.spelling.step, k.spelling.octave);
      auto [it, added] =
          inForce.try_emplace(place, KeySignatureAlter(k.spelling.step, bar.key.fifths));
      k.showAccidental = !tiedIn && it->second != k.spelling.alter;
      if (!tiedIn) it->second = k.spelling.alter;
    }
    tiedIn = event.tieToNext;
  }
}

WrittenStaff SetStaff(const std::vector<BarFrame>& bars, std::size_t barCount,
                      std::vector<SetNote> notes, const BeatGrid& grid) {
  std::sort(notes.begin(), notes.end(), [](const SetNote& a, const SetNote& b) {
    return a.start != b.start ? a.start < b.start : a.key.key < b.key.key;
  });
  WrittenStaff staff;
  for (std::size_t i = 0; i < barCount; ++i) {
    staff.bars.push_back(bars[i].bar);
    staff.bars.back().length = bars[i].length;
  }
  const std::int64_t pieceEnd = bars[barCount - 1].start + bars[barCount - 1].length;

  // A stretch of the one voice: a chord or a rest, split at the bar lines.
  const auto write = [&](std::int64_t from, std::int64_t to, const std::vector<WrittenKey>& keys) {
    std::pair<std::size_t, std::size_t> last = {barCount, 0};  // bar, event
    const auto first =
        std::upper_bound(bars.begin(), bars.begin() + barCount, from,
                         [](std::int64_t v, const BarFrame& b) { return v < b.start; });
    for (auto b = static_cast<std::size_t>(first - bars.begin()) - 1; b < barCount && from < to;
         ++b) {
      const BarFrame& bar = bars[b];
      const std::int64_t barEnd = bar.start + bar.length;
      if (from >= barEnd) continue;
      const int a = static_cast<int>(from - bar.start);
      const int z = static_cast<int>(std::min(to, barEnd) - bar.start);
      WrittenBar& out = staff.bars[b];
      if (keys.empty() && a == 0 && z == bar.length) {
        out.events.push_back({{}, {NoteValue::kWhole, false, false}, 0, bar.length, false});
      } else {
        for (const auto& [start, units, value] : WrittenPieces(bar, b, grid, a, z, keys.empty())) {
          out.events.push_back({keys, value, start, units, !keys.empty()});
          last = {b, out.events.size() - 1};
        }
      }
      from = std::min(to, barEnd);
    }
    if (last.first < barCount) staff.bars[last.first].events[last.second].tieToNext = false;
  };

  std::int64_t cursor = 0;
  for (std::size_t i = 0; i < notes.size();) {
    std::size_t j = i;
    std::int64_t end = notes[i].end;
    std::vector<WrittenKey> keys;
    for (; j < notes.size() && notes[j].start == notes[i].start; ++j) {
      end = std::max(end, notes[j].end);
      if (keys.empty() || keys.back().key != notes[j].key.key) keys.push_back(notes[j].key);
    }
    if (j < notes.size()) end = std::min(end, notes[j].start);
    const std::int64_t start = std::max(notes[i].start, cursor);
    if (start > cursor) write(cursor, start, {});
    if (end > start) write(start, end, keys);
    cursor = std::max(cursor, end);
    i = j;
  }
  if (cursor < pieceEnd) write(cursor, pieceEnd, {});

  bool tiedIn = false;
  for (WrittenBar& bar : staff.bars) {
    MarkAccidentals(bar, tiedIn);
    tiedIn = !bar.events.empty() && bar.events.back().tieToNext;
  }
  return staff;
}

// The key a semitone from note i among the notes of the next start in its hand, or -1.
int SemitoneAfter(const std::vector<const PieceNote*>& notes, std::size_t i) {
  std::size_t next = i + 1;
  while (next < notes.size() && notes[next]->startTick == notes[i]->startTick) ++next;
  int found = -1;
  for (std::size_t j = next; j < notes.size() && notes[j]->startTick == notes[next]->startTick;
       ++j) {
    if (notes[j]->key == notes[i]->key + 1 || (found < 0 && notes[j]->key == notes[i]->key - 1)) {
      found = notes[j]->key;
    }
  }
  return found;
}

}  // namespace

int UnitsOf(WrittenDuration duration) {
  if (duration.triplet) return kTripletEighth;
  int units = 4 * kUnitsPerQuarter >> static_cast<int>(duration.value);
  return duration.dotted ? units * 3 / 2 : units;
}

// Slurs over notes of one staff, and dynamics at the place on the grid their ticks snap to.
void SetMarks(const songs::Piece& piece, const std::vector<BarFrame>& bars, std::size_t barCount,
              const BeatGrid (&grids)[2], WrittenPiece& written) {
  const auto staffOf = [&](int note) {
    const Hand hand = piece.notes[std::size_t(note)].hand;
    return hand == Hand::kRight ? 0 : hand == Hand::kLeft ? 1 : -1;
  };
  for (const songs::Slur& slur : piece.slurs) {
    const int staff = staffOf(slur.from);
    if (staff >= 0 && staff == staffOf(slur.to))
      written.slurs.push_back({staff, slur.from, slur.to, slur.placement});
  }
  const double unitsPerTick = double{kUnitsPerQuarter} / piece.ticksPerQuarter;
  const auto placeOf = [&](int staff, std::int64_t tick) {
    const std::int64_t u = grids[staff].Snap(static_cast<double>(tick) * unitsPerTick);
    auto bar = std::upper_bound(bars.begin(), bars.begin() + std::ptrdiff_t(barCount), u,
                                [](std::int64_t v, const BarFrame& b) { return v < b.start; });
    const std::size_t b = bar == bars.begin() ? 0 : std::size_t(bar - bars.begin()) - 1;
    const int units = static_cast<int>(std::clamp<std::int64_t>(u - bars[b].start, 0, bars[b].length));
    return WrittenPlaceInBar{b, units};
  };
  for (const songs::Lyric& lyric : piece.lyrics) {
    const int staff = staffOf(lyric.note);
    if (staff >= 0)
      written.lyrics.push_back({staff, lyric.note, lyric.verse, lyric.text, lyric.hyphenAfter});
  }
  for (const PieceNote& note : piece.notes) {
    if (note.articulations == 0) continue;
    written.articulations.resize(piece.notes.size(), 0);
    written.articulations[std::size_t(&note - piece.notes.data())] = note.articulations;
  }
  for (const songs::WrittenDynamic& d : piece.dynamics) {
    const int staff = d.staff == 2 ? 1 : 0;
    written.dynamics.push_back({staff, placeOf(staff, d.tick), placeOf(staff, d.endTick), d.name,
                                d.crescendo});
  }
}

WrittenPiece SetOnGrid(const songs::Piece& piece) {
  WrittenPiece written;
  std::vector<BarFrame> bars = BarFrames(piece);
  if (bars.empty()) return written;
  const double unitsPerTick = double{kUnitsPerQuarter} / piece.ticksPerQuarter;

  const Hand hands[2] = {Hand::kRight, Hand::kLeft};
  std::vector<SetNote> staffNotes[2];
  BeatGrid grids[2] = {BeatGrid(bars), BeatGrid(bars)};
  std::int64_t lastEnd = 0;
  for (int s = 0; s < 2; ++s) {
    std::vector<double> points;
    for (const PieceNote& n : piece.notes) {
      if (n.hand != hands[s]) continue;
      points.push_back(static_cast<double>(n.startTick) * unitsPerTick);
      points.push_back(static_cast<double>(n.startTick + n.lengthTicks) * unitsPerTick);
    }
    grids[s].Choose(points);
    std::vector<const PieceNote*> inHand;
    for (const PieceNote& n : piece.notes) {
      if (n.hand == hands[s]) inHand.push_back(&n);
    }
    for (std::size_t i = 0; i < inHand.size(); ++i) {
      const PieceNote& n = *inHand[i];
      SetNote set;
      set.start = grids[s].Snap(static_cast<double>(n.startTick) * unitsPerTick);
      set.end = grids[s].Snap(static_cast<double>(n.startTick + n.lengthTicks) * unitsPerTick);
      if (set.end <= set.start) set.end = set.start + grids[s].StepAt(set.start);
      set.key.key = n.key;
      set.key.note = static_cast<int>(&n - piece.notes.data());
      if (n.spelling.step != 0) {
        set.key.spelling = n.spelling;
      } else {
        auto bar = std::upper_bound(bars.begin(), bars.end(), set.start,
                                    [](std::int64_t v, const BarFrame& b) { return v < b.start; });
        set.key.spelling = SpellInKey(n.key, std::prev(bar)->bar.key, SemitoneAfter(inHand, i));
      }
      lastEnd = std::max(lastEnd, set.end);
      staffNotes[s].push_back(set);
    }
  }
  std::size_t barCount = 1;
  while (barCount < bars.size() && bars[barCount].start < lastEnd) ++barCount;
  // After a pickup, a full closing bar is written short by the pickup's length where its notes
  // have ended by then, as a notated file writes it (a MIDI file's last bar is always whole).
  const auto fullLength = [](const BarFrame& bar) {
    return 4 * kUnitsPerQuarter * bar.bar.beats / bar.bar.beatType;
  };
  BarFrame& closing = bars[barCount - 1];
  if (barCount > 2 && bars[0].length < fullLength(bars[0]) &&
      closing.length == fullLength(closing)) {
    const int shortened = closing.length - bars[0].length;
    // Not through a quarter set in triplets: its notes are on that quarter's grid.
    const int cut = shortened / kQuarter;
    const bool cutsTriplets = shortened % kQuarter != 0 && (grids[0].IsTriplet(barCount - 1, cut) ||
                                                            grids[1].IsTriplet(barCount - 1, cut));
    if (shortened > 0 && lastEnd <= closing.start + shortened && !cutsTriplets) {
      closing.length = shortened;
    }
  }
  for (int s = 0; s < 2; ++s) {
    // The voices a notated file writes on the staff: the first it names, and all the others.
    std::vector<int> voices;
    for (const SetNote& n : staffNotes[s]) voices.push_back(piece.notes[std::size_t(n.key.note)].voice);
    std::sort(voices.begin(), voices.end());
    voices.erase(std::unique(voices.begin(), voices.end()), voices.end());
    if (voices.size() < 2 || voices.front() <= 0) {
      written.staves[s] = SetStaff(bars, barCount, std::move(staffNotes[s]), grids[s]);
      continue;
    }
    std::vector<SetNote> upper, lower;
    for (SetNote& n : staffNotes[s])
      (piece.notes[std::size_t(n.key.note)].voice == voices.front() ? upper : lower).push_back(n);
    written.staves[s] = SetStaff(bars, barCount, std::move(upper), grids[s]);
    const WrittenStaff below = SetStaff(bars, barCount, std::move(lower), grids[s]);
    for (std::size_t b = 0; b < barCount; ++b) {
      const auto& events = below.bars[b].events;
      // A bar where the lower voice only rests is left to the upper one.
      const bool sounds = std::any_of(events.begin(), events.end(),
                                      [](const WrittenEvent& e) { return !e.IsRest(); });
      if (sounds) written.staves[s].bars[b].lowerVoice = events;
    }
  }
  SetMarks(piece, bars, barCount, grids, written);
  return written;
}

}  // namespace quellwyn::notation
