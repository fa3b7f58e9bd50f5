// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_text.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace quellwyn::accompaniment::gen {
namespace {

// Parses the text descriptions of a style and a segment into spec structs. LineReader hands out
// one line at a time as words, and the first word picks the branch that checks and stores the
// rest. A pattern reads on from the same reader up to its "end" line, with ParseRow turning cells
// into notes. The first error throws and ends the parse; required items are checked after the last
// line. A bar is 3072 ticks throughout.
constexpr int kTicksPerBar = 768 * 4;

// Keeps a reference to the stream, which must outlive the reader. The value checks live here so
// that their errors can name the line last read.
class LineReader {
 public:
  LineReader(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

  // Next line split into words; a "quoted text" is one word without its quotes. False at end.
  bool Next(std::vector<std::string>& words) {
    std::string line;
    while (std::getline(in_, line)) {
      // Counted before blank and comment lines are skipped, so that error messages give the line's
      // true place in the source.
      ++line_;
      words = Split(line);
      if (!words.empty()) return true;
    }
    return false;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  int Int(const std::string& word, int low, int high) const {
    std::size_t used = 0;
    int value = 0;
    try {
      value = std::stoi(word, &used);
    } catch (const std::exception&) {
      Fail("not a number: " + word);
    }
    // std::stoi stops quietly at the first character it can't use: "12x" gives 12 with used = 2 of
    // 3, and is refused here.
    if (used != word.size()) Fail("not a number: " + word);
    if (value < low || value > high) {
      Fail(word + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    }
    return value;
  }

  Guid ParseGuid(const std::string& text) const {
    Guid guid{};
    std::string hex;
    for (char c : text) {
      if (c != '-') hex += c;
    }
    if (hex.size() != 32) Fail("a guid has 32 hexadecimal digits: " + text);
    for (int i = 0; i < 16; ++i) {
      const std::string byte = hex.substr(2 * i, 2);
      // Both characters are checked first because std::stoi would accept a sign or a space, or
      // stop after one digit.
      if (byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Fail("not a guid: " + text);
      }
      guid[i] = std::uint8_t(std::stoi(byte, nullptr, 16));
    }
    return guid;
  }

  // The count includes the keyword, so Expect(w, 2) means one value.
  void Expect(const std::vector<std::string>& words, std::size_t count) const {
    if (words.size() != count) {
      Fail("'" + words[0] + "' takes " + std::to_string(count - 1) + " values");
    }
  }

 private:
  std::vector<std::string> Split(const std::string& line) const {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      // A comment starts only where a word could start; "a#b" stays one word, and a # inside
      // quotation marks is text.
      if (c == '#') break;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string::npos) Fail("unclosed quotation mark");
        words.push_back(line.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        // Only white space ends a bare word, so a bar line must stand apart: "x...|x..." would be
        // a single word.
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
          ++end;
        }
        words.push_back(line.substr(i, end - i));
        i = end;
      }
    }
    return words;
  }

  std::istream& in_;
  std::string source_;
  int line_ = 0;
};

void ParseTime(const LineReader& r, const std::string& text, int& beats, int& unit) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) r.Fail("time is written like 4/4");
  beats = r.Int(text.substr(0, slash), 1, 16);
  unit = r.Int(text.substr(slash + 1), 1, 32);
  if (beats != 4 || unit != 4) r.Fail("only 4/4 time is supported");
}

// One instrument row of a pattern: label key group | group | ...
void ParseRow(const LineReader& r, const std::vector<std::string>& words, int swing,
              PatternSpec& pattern) {
  if (words.size() < 3) r.Fail("a row is: label key cells [| cells ...]");
  const int key = r.Int(words[1], 0, 127);
  // Words between bar lines are joined, so spaces may group the cells freely: "x... x..." is one
  // bar of 8 cells.
  std::vector<std::string> groups(1);
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (words[i] == "|") {
      groups.emplace_back();
    } else {
      groups.back() += words[i];
    }
  }
  // The first row sets the pattern's length in bars and later rows must match it.
  if (pattern.bars == 0) pattern.bars = int(groups.size());
  if (int(groups.size()) != pattern.bars) {
    r.Fail("row '" + words[0] + "' has " + std::to_string(groups.size()) + " bars, the pattern " +
           std::to_string(pattern.bars));
  }
  for (int bar = 0; bar < int(groups.size()); ++bar) {
    const std::string& cells = groups[bar];
    const int n = int(cells.size());
    // The zero test comes first to keep the remainder from dividing by zero; it also catches a
    // trailing "|". 16 cells give steps of 192 ticks, while 5 leave a remainder of 2 and are
    // refused.
    if (n == 0 || kTicksPerBar % n != 0) {
      r.Fail("a bar of " + std::to_string(n) + " cells does not divide the bar evenly");
    }
    for (int i = 0; i < n; ++i) {
      const int velocity = CellVelocity(cells[i]);
      if (velocity < 0) r.Fail(std::string("unknown cell '") + cells[i] + "'");
      if (velocity == 0) continue;
      pattern.notes.push_back({std::uint32_t(bar * kTicksPerBar) + CellTick(i, n, swing),
                               std::uint8_t(key), std::uint8_t(velocity)});
    }
  }
}

}  // namespace

// 0 is a rest, which adds no note; -1 marks an unknown character, so the two must stay distinct.
int CellVelocity(char c) {
  switch (c) {
    case '.':
      return 0;
    case 'g':
      return 40;
    case 'o':
      return 68;
    case 'x':
      return 92;
    case 'X':
      return 112;
    case 'F':
      return 127;
    default:
      return -1;
  }
}

std::uint32_t CellTick(int index, int cells, int swingPercent) {
  const int step = kTicksPerBar / cells;
  // Triplet grids (12, 24, 48 cells) already swing; only duple grids take the swing amount.
  const bool duple = cells % 2 == 0 && cells % 3 != 0 && cells >= 8;
  if (!duple || index % 2 == 0 || swingPercent == 50) return std::uint32_t(index * step);
  // Moves the second cell of a pair. With 16 cells and swing 60, step is 192 and cell 1 lands on
  // 384 * 0.6 = 230 instead of 192. The parser's limit of 75 gives 288, still before cell 2 at
  // 384.
  const int pairStart = (index - 1) * step;
  return std::uint32_t(pairStart + int(std::lround(2.0 * step * swingPercent / 100.0)));
}

StyleSpec ParseStyleSource(std::istream& in, const std::string& sourceName) {
  LineReader r(in, sourceName);
  StyleSpec style;
  std::vector<std::string> w;
  while (r.Next(w)) {
    const std::string& what = w[0];
    if (what == "style") {
      r.Expect(w, 2);
      style.name = w[1];
    } else if (what == "guid") {
      r.Expect(w, 2);
      style.guid = r.ParseGuid(w[1]);
    } else if (what == "time") {
      r.Expect(w, 2);
      ParseTime(r, w[1], style.beatsPerBar, style.beatUnit);
    } else if (what == "tempo") {
      r.Expect(w, 2);
      style.tempoHundredths = r.Int(w[1], 1, 1000) * 100;
    } else if (what == "band") {
      r.Expect(w, 4);
      style.bands.push_back({w[1], r.Int(w[2], 0, 16383), r.Int(w[3], 0, 127)});
    } else if (what == "pattern") {
      // pattern NAME groove LOW HIGH swing PERCENT
      if (w.size() != 7 || w[2] != "groove" || w[5] != "swing") {
        r.Fail("pattern NAME groove LOW HIGH swing PERCENT");
      }
      PatternSpec pattern;
      pattern.name = w[1];
      pattern.grooveLow = r.Int(w[3], 1, 100);
      // LOW serves as the lower limit for HIGH, so the range can't be reversed.
      pattern.grooveHigh = r.Int(w[4], pattern.grooveLow, 100);
      const int swing = r.Int(w[6], 50, 75);
      bool closed = false;
      // This loop refills w, so the reference "what" must not be used after it in this branch.
      while (r.Next(w)) {
        if (w[0] == "end") {
          closed = true;
          break;
        }
        ParseRow(r, w, swing, pattern);
      }
      if (!closed) r.Fail("pattern '" + pattern.name + "' has no end");
      if (pattern.notes.empty()) r.Fail("pattern '" + pattern.name + "' has no notes");
      // Notes were added row by row, so their ticks run back to the start with each row; sorting
      // puts the whole pattern in time order, with lower keys first on a shared tick.
      std::stable_sort(pattern.notes.begin(), pattern.notes.end(),
                       [](const NoteSpec& a, const NoteSpec& b) {
                         return a.tick != b.tick ? a.tick < b.tick : a.key < b.key;
                       });
      style.patterns.push_back(std::move(pattern));
    } else {
      r.Fail("unknown word '" + what + "'");
    }
  }
  if (style.name.empty()) r.Fail("the style has no name");
  if (style.bands.empty()) r.Fail("the style has no bands");
  if (style.patterns.empty()) r.Fail("the style has no patterns");
  return style;
}

SegmentSpec ParseSegmentSource(std::istream& in, const std::string& sourceName) {
  LineReader r(in, sourceName);
  SegmentSpec segment;
  std::vector<std::string> w;
  while (r.Next(w)) {
    const std::string& what = w[0];
    if (what == "segment") {
      r.Expect(w, 2);
      segment.name = w[1];
    } else if (what == "guid") {
      r.Expect(w, 2);
      segment.guid = r.ParseGuid(w[1]);
    } else if (what == "bars") {
      r.Expect(w, 2);
      segment.bars = r.Int(w[1], 1, 100000);
    } else if (what == "time") {
      r.Expect(w, 2);
      ParseTime(r, w[1], segment.beatsPerBar, segment.beatUnit);
    } else if (what == "chord") {
      r.Expect(w, 4);
      if (w[3] != "major" && w[3] != "minor") r.Fail("a chord is major or minor");
      // Chords are placed by bar number, the other events by tick. Major is stored as 0 and minor
      // as 1.
      segment.chords.push_back(
          {std::uint32_t(r.Int(w[1], 0, 100000)), r.Int(w[2], 0, 11), w[3] == "major" ? 0 : 1});
    } else if (what == "groove") {
      r.Expect(w, 3);
      segment.grooves.push_back({std::uint32_t(r.Int(w[1], 0, 1 << 30)), r.Int(w[2], 1, 100)});
    } else if (what == "style") {
      r.Expect(w, 3);
      segment.styles.push_back({std::uint32_t(r.Int(w[1], 0, 1 << 30)), r.ParseGuid(w[2])});
    } else if (what == "band") {
      r.Expect(w, 3);
      segment.bands.push_back({std::uint32_t(r.Int(w[1], 0, 1 << 30)), w[2]});
    } else {
      r.Fail("unknown word '" + what + "'");
    }
  }
  if (segment.name.empty()) r.Fail("the segment has no name");
  // The "bars" line takes 1 or more, so 0 here means there was no such line.
  if (segment.bars == 0) r.Fail("the segment has no length in bars");
  if (segment.styles.empty()) r.Fail("the segment refers to no style");
  return segment;
}

}  // namespace quellwyn::accompaniment::gen
