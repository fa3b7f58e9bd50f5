// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/numbered_layout.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

#include "notation/line_breaks.h"

namespace quellwyn::practice {
namespace {

using notation::NumberedNote;
constexpr int kQuarter = notation::kUnitsPerQuarter;

// Sizes in ems of the digits, kept here so that the page reads as one design.
constexpr double kQuarterEm = 2.6;    // a quarter's room where nothing asks for more
constexpr double kBarPadEm = 0.4;     // from a bar line to the edge of the nearest digit
constexpr double kColumnGapEm = 0.3;  // the least room between two things written
constexpr double kBraceEm = 1.3;      // the brace and its space, left of the systems
constexpr double kRightEm = 0.6;
constexpr double kHeadingEm = 1.8;    // the heading's row over the first system
constexpr double kNumberRowEm = 0.9;  // bar numbers and a new key or time over a system
constexpr double kLineGapEm = 0.5;    // between the right hand's line and the left's
constexpr double kSystemGapEm = 0.7;
// The last system is stretched to the width only when it is nearly full already; a short one
// keeps the spacing of the others.
constexpr double kStretchLastFrom = 0.7;
constexpr double kCloseDotEm = 0.17;  // from a digit's edge to the dot of a dotted eighth
constexpr double kMostStretch = 5.0;
// Inside a beat, notes stand this share of their time's natural room apart (or as close as
// their digits allow): a beat's eighths and sixteenths read as one group.
constexpr double kInsideShare = 0.55;

// The room a thing written at one time needs left and right of its centre.
struct Room {
  double left = 0;
  double right = 0;
};

struct Column {
  int units = 0;
  Room room;
};

bool HasNotes(const notation::WrittenStaff& staff) {
  for (const notation::WrittenBar& bar : staff.bars) {
    for (const notation::WrittenEvent& event : bar.events) {
      if (!event.IsRest()) return true;
    }
  }
  return false;
}

// Everything written in a bar by both shown hands, by time.
std::vector<Column> ColumnsOf(const NumberedScore& score, int bar, const NumberedMetrics& m) {
  std::map<int, Room> rooms;
  const auto need = [&rooms](int units, double left, double right) {
    Room& room = rooms[units];
    room.left = std::max(room.left, left);
    room.right = std::max(room.right, right);
  };
  const double half = m.digitWidth / 2;
  const QFontMetricsF lyricMetrics(NumberedFont(kLyricEm * m.em));
  for (int staff = 0; staff < 2; ++staff) {
    if (!score.shown[staff]) continue;
    // Room for each syllable, centred under its note.
    const auto& lyrics = score.lyrics[staff];
    auto lyric = std::lower_bound(lyrics.begin(), lyrics.end(), bar,
                                  [](const NumberedScore::Lyric& l, int b) { return l.bar < b; });
    const auto& notes = score.staves[staff].bars[static_cast<std::size_t>(bar)].notes;
    for (; lyric != lyrics.end() && lyric->bar == bar; ++lyric) {
      const double w = lyricMetrics.horizontalAdvance(lyric->text) / 2 + 0.15 * m.em;
      if (lyric->note < notes.size()) need(notes[lyric->note].start, w, w);
    }
    for (const NumberedNote& note : score.staves[staff].bars[static_cast<std::size_t>(bar)].notes) {
      const std::vector<int> signs = score.ShownSigns(staff, bar, note);
      const bool hasSign =
          std::any_of(signs.begin(), signs.end(), [](int s) { return s != kNoSign; });
      // A shorter note's dot follows its digit closely, inside its beat's underline.
      const double dot = note.dotted && note.underlines > 0 ? kCloseDotEm * m.em + m.dotRadius : 0;
      need(note.start, half + (hasSign ? m.signWidth : 0), half + dot);
      for (int dash = 0; dash < note.dashes; ++dash)
        need(DashUnitsOf(note, dash), m.dashLength / 2, m.dashLength / 2);
      if (note.dotted && note.underlines == 0) need(DotUnitsOf(note), m.em * 0.2, m.em * 0.2);
    }
  }
  std::vector<Column> columns;
  for (const auto& [units, room] : rooms) columns.push_back({units, room});
  return columns;
}

// What a bar holds for spacing: its columns, its length and the room of its beats.
struct BarColumns {
  std::vector<Column> columns;
  int length = 0;
  int cell = kQuarter;  // a quarter, or the beat in a time of eighths or sixteenths
};

double Least(const Column& before, const Column& after, const NumberedMetrics& m) {
  return before.room.right + kColumnGapEm * m.em + after.room.left;
}

// The bar's places from x = 0 at its bar line; returns its width. Each beat is a cell of the
// same room (`perUnit` of its time), so beats stay even; what stands inside a cell is set close,
// by its own time at the natural spacing, as songbooks print the notes under one underline. A
// stretched line widens the cells, not what is in them. Nothing stands closer than its room
// allows. The room after the last column and before the first together make up a cell, so that
// beats stay even across a bar line.
double PlaceColumns(const BarColumns& bar, double perUnit, const NumberedMetrics& m,
                    NumberedBarPlace* place) {
  const double pad = kBarPadEm * m.em;
  const double lead = pad + m.digitWidth / 2;
  const double inside = kInsideShare * kQuarterEm * m.em / kQuarter;
  const int cells = std::max(1, (bar.length + bar.cell - 1) / bar.cell);
  if (bar.columns.empty()) return std::max(2 * pad, bar.length * perUnit);
  if (place) {
    place->units.clear();
    place->xs.clear();
  }
  double cellX = std::max(lead, pad + bar.columns.front().room.left);
  const Column* last = nullptr;
  double lastX = 0;
  std::size_t i = 0;
  for (int c = 0; c < cells; ++c) {
    if (c > 0) cellX += bar.cell * perUnit;
    const int cellStart = c * bar.cell;
    for (bool first = true; i < bar.columns.size() && bar.columns[i].units < cellStart + bar.cell;
         ++i, first = false) {
      const Column& column = bar.columns[i];
      double x =
          first ? cellX + (column.units - cellStart) * inside
                : lastX + std::max(Least(*last, column, m), (column.units - last->units) * inside);
      if (first && last && x < lastX + Least(*last, column, m)) {
        // Pushed by what stands before it: the cell moves, and the cells after it with it.
        cellX += lastX + Least(*last, column, m) - x;
        x = lastX + Least(*last, column, m);
      }
      if (place) {
        place->units.push_back(column.units);
        place->xs.push_back(x);
      }
      last = &column;
      lastX = x;
    }
  }
  const double end = cellX + (bar.length - (cells - 1) * bar.cell) * perUnit;
  return std::max(end - lead, lastX + last->room.right + pad);
}

double WidthOf(const std::vector<BarColumns>& bars, int from, int to, double perUnit,
               const NumberedMetrics& m) {
  double width = 0;
  for (int bar = from; bar < to; ++bar)
    width += PlaceColumns(bars[std::size_t(bar)], perUnit, m, nullptr);
  return width;
}

// The spacing that fills `room` with the bars from..to: wider than the natural one, never more
// than kMostStretch times; narrower only where a single bar is wider than the line.
double PerUnitFilling(const std::vector<BarColumns>& bars, int from, int to, double room,
                      double natural, const NumberedMetrics& m) {
  double low = 0;
  double high = natural * kMostStretch;
  if (WidthOf(bars, from, to, high, m) <= room) return high;
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2;
    (WidthOf(bars, from, to, mid, m) <= room ? low : high) = mid;
  }
  return low;
}

// Lays out one hand's line of a system: how far its marks reach above and below its baseline.
struct LineExtent {
  double above = 0;
  double below = 0;
  double stack = 0;  // the digits' stack alone, without ties and triplet numbers
  double lyrics = 0;  // the first verse's baseline below the digits'; 0 without lyrics
};

LineExtent ExtentOf(const NumberedScore& score, int staff, int from, int to,
                    const NumberedMetrics& m) {
  LineExtent extent;
  extent.stack = m.digitHeight;
  double depth = m.UnderlinesBottom(1);
  bool marksOver = false;
  for (int bar = from; bar < to; ++bar) {
    for (const NumberedNote& note : score.staves[staff].bars[std::size_t(bar)].notes) {
      extent.stack = std::max(extent.stack, m.StackTopOf(note));
      depth = std::max(depth, m.DepthOf(note));
      marksOver = marksOver || note.tieToNext || note.triplet;
    }
  }
  // A tie ending here from the bar before is drawn over this line too, and so is a slur.
  if (from > 0) {
    for (const NumberedNote& note : score.staves[staff].bars[std::size_t(from - 1)].notes)
      marksOver = marksOver || note.tieToNext;
  }
  for (const NumberedScore::Slur& slur : score.slurs[staff])
    marksOver = marksOver || (slur.fromBar < to && slur.toBar >= from);
  extent.above = extent.stack + (marksOver ? 0.75 : 0.2) * m.em;
  extent.below = depth + 0.2 * m.em;
  // The verses under the line, where it has any.
  const auto& lyrics = score.lyrics[staff];
  const bool sung = std::any_of(lyrics.begin(), lyrics.end(), [&](const NumberedScore::Lyric& l) {
    return l.bar >= from && l.bar < to;
  });
  if (sung) {
    extent.lyrics = depth + 0.95 * m.em;
    extent.below = extent.lyrics + (score.verses[staff] - 1) * kVerseStepEm * m.em + 0.35 * m.em;
  }
  return extent;
}

}  // namespace

const notation::WrittenBar& NumberedScore::WrittenBarOf(int bar) const {
  return written->staves[0].bars[static_cast<std::size_t>(bar)];
}

const notation::WrittenEvent& NumberedScore::EventOf(int staff, int bar,
                                                     const NumberedNote& note) const {
  return written->staves[staff]
      .bars[static_cast<std::size_t>(bar)]
      .events[static_cast<std::size_t>(note.event)];
}

std::vector<int> NumberedScore::ShownSigns(int staff, int bar, const NumberedNote& note) const {
  std::vector<int> signs;
  if (note.pitches.empty() || note.event < 0) return signs;
  const notation::WrittenEvent& event = EventOf(staff, bar, note);
  for (std::size_t i = 0; i < note.pitches.size(); ++i) {
    const bool sign = i < event.keys.size() && event.keys[i].showAccidental;
    signs.push_back(sign ? note.pitches[i].accidental : kNoSign);
  }
  return signs;
}

NumberedScore NumberedScoreOf(const notation::WrittenPiece& written) {
  NumberedScore score;
  score.written = &written;
  for (int staff = 0; staff < 2; ++staff)
    score.staves[staff] = notation::ToNumbered(written.staves[staff]);
  const bool right = HasNotes(written.staves[0]);
  const bool left = HasNotes(written.staves[1]);
  score.shown[0] = right || !left;
  score.shown[1] = left;
  for (int staff = 0; staff < 2; ++staff) {
    // Where each note of the piece is written first on this line.
    std::map<int, std::pair<int, std::size_t>> placeOfNote;
    const auto& bars = score.staves[staff].bars;
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
      for (std::size_t i = 0; i < bars[bar].notes.size(); ++i) {
        const notation::NumberedNote& note = bars[bar].notes[i];
        if (note.pitches.empty() || note.event < 0) continue;
        for (const notation::WrittenKey& key : score.EventOf(staff, int(bar), note).keys)
          placeOfNote.emplace(key.note, std::pair{int(bar), i});
      }
    }
    for (const notation::WrittenLyric& lyric : written.lyrics) {
      const auto at = placeOfNote.find(lyric.note);
      if (lyric.staff != staff || at == placeOfNote.end()) continue;
      score.lyrics[staff].push_back(
          {at->second.first, at->second.second, lyric.verse, QString::fromStdString(lyric.text)});
      score.verses[staff] = std::max(score.verses[staff], lyric.verse);
    }
    std::stable_sort(score.lyrics[staff].begin(), score.lyrics[staff].end(),
                     [](const NumberedScore::Lyric& a, const NumberedScore::Lyric& b) {
                       return a.bar < b.bar;
                     });
    for (const notation::WrittenSlur& slur : written.slurs) {
      if (slur.staff != staff) continue;
      const auto from = placeOfNote.find(slur.from), to = placeOfNote.find(slur.to);
      if (from == placeOfNote.end() || to == placeOfNote.end() || to->second <= from->second) continue;
      score.slurs[staff].push_back(
          {from->second.first, from->second.second, to->second.first, to->second.second});
    }
  }
  return score;
}

QFont NumberedFont(double pixelSize, bool bold) {
  QFont font(
      QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

NumberedMetrics NumberedMetrics::For(double em) {
  NumberedMetrics m;
  const QFont font = NumberedFont(em);
  m.em = font.pixelSize();
  const QFontMetricsF digits(font);
  for (const QChar digit : QStringLiteral("01234567"))
    m.digitWidth = std::max(m.digitWidth, digits.horizontalAdvance(digit));
  m.digitHeight = -digits.tightBoundingRect(QStringLiteral("01234567")).top();
  const QFontMetricsF signs(NumberedFont(m.em * 0.6));
  m.signWidth = std::max(signs.tightBoundingRect(QStringLiteral("♯")).width(),
                         signs.tightBoundingRect(QStringLiteral("♭")).width()) +
                0.08 * m.em;
  m.dotRadius = std::max(1.0, 0.075 * m.em);
  m.dotStep = 0.24 * m.em;
  m.dotClear = 0.2 * m.em;
  m.lineWidth = std::max(1.0, 0.065 * m.em);
  m.underlineTop = 0.14 * m.em;
  m.underlineStep = 0.17 * m.em;
  m.chordGap = 0.2 * m.em;
  m.dashLength = 0.85 * m.digitWidth;
  return m;
}

std::vector<double> NumberedMetrics::PitchBottoms(const NumberedNote& note) const {
  std::vector<double> bottoms;
  for (std::size_t i = 0; i < note.pitches.size(); ++i) {
    if (i == 0) {
      bottoms.push_back(0);
      continue;
    }
    const int up = std::max(0, note.pitches[i - 1].octave);
    const int down = std::max(0, -note.pitches[i].octave);
    double gap = chordGap;
    if (up > 0) gap += dotClear + (up - 1) * dotStep + dotRadius;
    if (down > 0) gap += dotClear + (down - 1) * dotStep + dotRadius;
    bottoms.push_back(bottoms.back() + digitHeight + gap);
  }
  return bottoms;
}

double NumberedMetrics::StackTopOf(const NumberedNote& note) const {
  if (note.pitches.empty()) return digitHeight;
  const int up = std::max(0, note.pitches.back().octave);
  return PitchBottoms(note).back() + (up > 0 ? -DotAboveY(up - 1) + dotRadius : digitHeight);
}

double NumberedMetrics::UnderlinesBottom(int underlines) const {
  return underlines > 0 ? underlineTop + (underlines - 1) * underlineStep + lineWidth : 0;
}

double NumberedMetrics::DepthOf(const NumberedNote& note) const {
  const double depth = UnderlinesBottom(note.underlines);
  const int down = note.pitches.empty() ? 0 : std::max(0, -note.pitches.front().octave);
  return down > 0 ? DotBelowY(down - 1, depth) + dotRadius : depth;
}

double NumberedMetrics::DotAboveY(int k) const {
  return -(digitHeight + dotClear + k * dotStep);
}

double NumberedMetrics::DotBelowY(int k, double depth) const {
  return depth + dotClear + k * dotStep;
}

int DotUnitsOf(const NumberedNote& note) {
  const int plain = kQuarter >> std::min(note.underlines, 3);
  return note.start + (note.triplet ? plain * 2 / 3 : plain);
}

double NumberedBarPlace::DotXOf(const NumberedNote& note, const NumberedMetrics& m) const {
  if (note.underlines > 0) return XOf(note.start) + m.digitWidth / 2 + kCloseDotEm * m.em;
  return XOf(DotUnitsOf(note));
}

int DashUnitsOf(const NumberedNote& note, int dash) {
  return note.start + kQuarter * (dash + 1);
}

double NumberedBarPlace::XOf(int at) const {
  if (units.empty()) return (left + right) / 2;
  const auto after = std::upper_bound(units.begin(), units.end(), at);
  if (after == units.begin()) return xs.front();
  return xs[static_cast<std::size_t>(after - units.begin() - 1)];
}

double NumberedBarPlace::CursorX(double at, int length) const {
  if (units.empty()) return (left + right) / 2;
  if (at <= units.front()) return xs.front();
  const auto after = std::upper_bound(units.begin(), units.end(), at,
                                      [](double a, int u) { return a < double(u); });
  const std::size_t i = static_cast<std::size_t>(after - units.begin() - 1);
  const double fromUnits = units[i];
  const double toUnits = i + 1 < units.size() ? units[i + 1] : std::max(length, units[i] + 1);
  const double toX = i + 1 < units.size() ? xs[i + 1] : endX;
  const double share = std::clamp((at - fromUnits) / (toUnits - fromUnits), 0.0, 1.0);
  return xs[i] + (toX - xs[i]) * share;
}

int NumberedPage::SystemOf(int bar) const {
  if (systemOfBar.empty()) return 0;
  return systemOfBar[static_cast<std::size_t>(
      std::clamp<int>(bar, 0, int(systemOfBar.size()) - 1))];
}

double NumberedEmFor(double width, double height) {
  return std::clamp(std::min(width / 56, height / 24), 14.0, 30.0);
}

NumberedPage LayOutNumbered(const NumberedScore& score, double width, const NumberedMetrics& m) {
  NumberedPage page;
  page.metrics = m;
  page.width = width;
  page.left = kBraceEm * m.em;
  const int barCount = score.BarCount();
  if (barCount == 0 || score.written == nullptr) return page;

  std::vector<BarColumns> bars;
  for (int bar = 0; bar < barCount; ++bar) {
    const notation::WrittenBar& written = score.WrittenBarOf(bar);
    bars.push_back({ColumnsOf(score, bar, m), std::max(1, written.length),
                    written.beatType >= 8 ? 4 * kQuarter / written.beatType : kQuarter});
  }
  const double natural = kQuarterEm * m.em / kQuarter;
  const double room = std::max(1.0, width - page.left - kRightEm * m.em);

  // Lines of whole bars, near full; a bar wider than the line has one to itself.
  notation::BarWidths widths;
  for (int bar = 0; bar < barCount; ++bar) {
    widths.first.push_back(WidthOf(bars, bar, bar + 1, natural, m));
    widths.after.push_back(widths.first.back());
  }
  const std::vector<std::size_t> starts = notation::LineStarts(widths, room);
  std::vector<std::pair<int, int>> lines;
  for (std::size_t l = 0; l < starts.size(); ++l) {
    lines.push_back({int(starts[l]), l + 1 < starts.size() ? int(starts[l + 1]) : barCount});
  }

  const int firstLine = score.shown[0] ? 0 : 1;
  const int lastLine = score.shown[1] ? 1 : 0;
  double top = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto [from, to] = lines[l];
    NumberedSystem system;
    system.top = top;
    system.firstBar = from;
    system.endBar = to;
    system.heading = l == 0;
    const double used = WidthOf(bars, from, to, natural, m);
    const bool last = l + 1 == lines.size();
    const double perUnit = !last || used >= kStretchLastFrom * room || used > room
                               ? PerUnitFilling(bars, from, to, room, natural, m)
                               : natural;
    double x = page.left;
    for (int bar = from; bar < to; ++bar) {
      NumberedBarPlace place;
      place.bar = bar;
      place.left = x;
      const double barWidth = PlaceColumns(bars[std::size_t(bar)], perUnit, m, &place);
      for (double& column : place.xs) column += x;
      x += barWidth;
      place.right = x;
      place.endX = x;
      if (!system.bars.empty() && !place.xs.empty()) system.bars.back().endX = place.xs.front();
      system.bars.push_back(std::move(place));
    }
    system.right = x;

    double y = 0.3 * m.em;
    if (system.heading) y += kHeadingEm * m.em;
    y += kNumberRowEm * m.em;
    LineExtent extents[2];
    for (int staff = firstLine; staff <= lastLine; ++staff) {
      extents[staff] = ExtentOf(score, staff, from, to, m);
      if (staff != firstLine) y += kLineGapEm * m.em;
      system.baseline[staff] = y + extents[staff].above;
      if (extents[staff].lyrics > 0)
        system.lyricsBaseline[staff] = system.baseline[staff] + extents[staff].lyrics;
      y = system.baseline[staff] + extents[staff].below;
    }
    if (firstLine == lastLine) system.baseline[1 - firstLine] = system.baseline[firstLine];
    system.inkTop = system.baseline[firstLine] - extents[firstLine].above;
    system.inkBottom = y;
    system.linesTop = system.baseline[firstLine] - extents[firstLine].stack - 0.2 * m.em;
    system.linesBottom = system.baseline[lastLine] + 0.4 * m.em;
    system.height = std::ceil(y + kSystemGapEm * m.em);
    top += system.height;
    for (int bar = from; bar < to; ++bar) page.systemOfBar.push_back(static_cast<int>(l));
    page.systemTops.push_back(system.top);
    page.systems.push_back(std::move(system));
  }
  page.height = top;
  return page;
}

}  // namespace quellwyn::practice
