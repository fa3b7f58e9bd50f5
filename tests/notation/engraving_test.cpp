// SPDX-License-Identifier: GPL-3.0-or-later
// Where the engraver puts what stands beside the notes: slurs, dynamics and hairpins.
#include "notation/engraving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "notation/grid_setting.h"
#include "songs/piece.h"
#include "songs/read_piece.h"

namespace quellwyn::notation {
namespace {

std::string Note(const char* step, int octave, int duration, const char* type,
                 const std::string& notations = "") {
  return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
         "</octave></pitch><duration>" + std::to_string(duration) + "</duration><voice>1</voice><type>" +
         type + "</type><staff>1</staff>" +
         (notations.empty() ? "" : "<notations>" + notations + "</notations>") + "</note>";
}

std::string Slur(const char* type) {
  return std::string("<slur type=\"") + type + "\" number=\"1\"/>";
}

std::string Dynamic(const std::string& type) {
  return "<direction><direction-type>" + type + "</direction-type><staff>1</staff></direction>";
}

// A piece of one two-staff part in 4/4, a quarter a division, its bars given; engraved on a page
// `width` spaces wide.
EngravedPage EngraveBars(const std::vector<std::string>& bars, double width = 60) {
  std::string xml =
      "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">";
  for (std::size_t b = 0; b < bars.size(); ++b) {
    xml += "<measure number=\"" + std::to_string(b + 1) + "\">" +
           (b == 0 ? "<attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4"
                     "</beats><beat-type>4</beat-type></time><staves>2</staves></attributes>"
                   : "") +
           bars[b] + "</measure>";
  }
  xml += "</part></score-partwise>";
  const songs::PieceOrError read = songs::ReadMusicXml(xml);
  if (const auto* error = std::get_if<songs::ReadError>(&read)) {
    ADD_FAILURE() << error->why;
    return {};
  }
  const songs::Piece& piece = std::get<songs::Piece>(read);
  const std::vector<int> fingers(piece.notes.size(), 0);
  return Engrave(SetOnGrid(piece), fingers, width);
}

std::vector<Engraved> SymbolsOf(const EngravedSystem& system, Symbol symbol) {
  std::vector<Engraved> found;
  for (const Engraved& e : system.symbols) {
    if (e.symbol == symbol) found.push_back(e);
  }
  return found;
}

// The slur's curve at x, as the view draws it: a cubic whose inner points stand a quarter and
// three quarters along, SlurBulge beyond the line.
double SlurYAt(const Engraved& slur, double x) {
  const double t = (x - slur.x) / (slur.x2 - slur.x);
  const double bulge = slur.value * SlurBulge(std::hypot(slur.x2 - slur.x, slur.y2 - slur.y));
  return slur.y + (slur.y2 - slur.y) * t + 3 * t * (1 - t) * bulge;
}

TEST(Engraving, ASlurStandsOnTheHeadsSideAndClearsTheNotesUnderIt) {
  struct Case {
    const char* what;
    std::string bar;
    int side;  // -1 above, +1 below
  } cases[] = {
      // Stems down: above the heads.
      {"stems down",
       Note("C", 5, 1, "quarter", Slur("start")) + Note("D", 5, 1, "quarter") +
           Note("E", 5, 1, "quarter") + Note("F", 5, 1, "quarter", Slur("stop")),
       -1},
      // Stems up: below.
      {"stems up",
       Note("E", 4, 1, "quarter", Slur("start")) + Note("F", 4, 1, "quarter") +
           Note("G", 4, 1, "quarter") + Note("A", 4, 1, "quarter", Slur("stop")),
       1},
      // Stems up and one high note in between: the slur above is raised over it.
      {"above, over a high note",
       Note("E", 4, 1, "quarter", "<slur type=\"start\" number=\"1\" placement=\"above\"/>") +
           Note("A", 5, 1, "quarter") + Note("E", 4, 2, "half", Slur("stop")),
       -1},
  };
  for (const Case& c : cases) {
    const EngravedPage page = EngraveBars({c.bar});
    ASSERT_EQ(page.systems.size(), 1u) << c.what;
    const EngravedSystem& system = page.systems[0];
    const std::vector<Engraved> slurs = SymbolsOf(system, Symbol::kSlur);
    ASSERT_EQ(slurs.size(), 1u) << c.what;
    const Engraved& slur = slurs[0];
    EXPECT_EQ(slur.value, c.side) << c.what;
    const std::vector<Engraved> heads = SymbolsOf(system, Symbol::kHead);
    ASSERT_GE(heads.size(), 3u) << c.what;
    // From the first note to the last, and every head on the curve's inner side, half a space off.
    EXPECT_NEAR(slur.x, heads.front().x, 0.7) << c.what;
    EXPECT_NEAR(slur.x2, heads.back().x, 0.7) << c.what;
    for (const Engraved& head : heads) {
      const double x = std::clamp(head.x, slur.x, slur.x2);
      EXPECT_GT(c.side * (SlurYAt(slur, x) - head.y), 0.4) << c.what << ", head at " << head.x;
    }
  }
}

TEST(Engraving, ASlurOverASystemBreakIsDrawnInTwo) {
  const EngravedPage page =
      EngraveBars({Note("C", 5, 4, "whole"), Note("D", 5, 4, "whole", Slur("start")),
                   Note("E", 5, 4, "whole", Slur("stop")), Note("F", 5, 4, "whole")},
                  24);
  std::vector<std::pair<std::size_t, Engraved>> parts;
  for (std::size_t s = 0; s < page.systems.size(); ++s) {
    for (const Engraved& e : SymbolsOf(page.systems[s], Symbol::kSlur)) parts.emplace_back(s, e);
  }
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[1].first, parts[0].first + 1) << "in two systems, one after the other";
  const EngravedSystem& left = page.systems[parts[0].first];
  const EngravedSystem& right = page.systems[parts[1].first];
  EXPECT_NEAR(parts[0].second.x2, left.bars.back().right, 0.5) << "to the end of the first";
  EXPECT_NEAR(parts[1].second.x, right.bars.front().left, 0.5) << "from the start of the next";
}

TEST(Engraving, DynamicsAndHairpinsStandBetweenTheStaves) {
  // p under the first note, a crescendo from the second to the third bar, and mf there.
  const EngravedPage page = EngraveBars(
      {Dynamic("<dynamics><p/></dynamics>") + Note("C", 4, 2, "half") +
           Dynamic("<wedge type=\"crescendo\"/>") + Note("D", 4, 2, "half"),
       Note("E", 4, 4, "whole"),
       Dynamic("<wedge type=\"stop\"/>") + Dynamic("<dynamics><mf/></dynamics>") +
           Note("F", 4, 4, "whole")});
  ASSERT_EQ(page.systems.size(), 1u);
  const EngravedSystem& system = page.systems[0];
  const std::vector<Engraved> names = SymbolsOf(system, Symbol::kDynamic);
  const std::vector<Engraved> hairpins = SymbolsOf(system, Symbol::kHairpin);
  const std::vector<Engraved> heads = SymbolsOf(system, Symbol::kHead);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_EQ(hairpins.size(), 1u);
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(DynamicName(names[0].value), "p");
  EXPECT_EQ(DynamicName(names[1].value), "mf");
  EXPECT_NEAR(names[0].x, heads[0].x, 0.01) << "under its note";
  EXPECT_NEAR(names[1].x, heads[3].x, 0.01);
  const Engraved& hairpin = hairpins[0];
  EXPECT_EQ(hairpin.value, 1) << "a crescendo opens to the right";
  EXPECT_GT(hairpin.x, heads[1].x - 1) << "from the second note";
  EXPECT_LT(hairpin.x2, names[1].x - 0.5) << "to before the mf";
  for (const Engraved& mark : {names[0], names[1], hairpin}) {
    EXPECT_GT(mark.y, system.staffTop[0] + 4 + 1) << "below the treble";
    EXPECT_LT(mark.y, system.staffTop[1] - 1) << "above the bass";
    EXPECT_DOUBLE_EQ(mark.y, names[0].y) << "on one row";
  }
}

TEST(Engraving, ArticulationsStandOnTheHeadsSideOffTheLines) {
  const auto marked = [](const char* step, int octave, const char* marks) {
    return Note(step, octave, 4, "whole", std::string("<articulations>") + marks + "</articulations>");
  };
  struct Case {
    const char* what;
    std::string bar;
    int mark;  // the songs::Articulation bit
    int side;  // -1 above the note, +1 below
    bool inSpace, outsideStaff;
  } cases[] = {
      {"a staccato under G4, off its line",
       Note("G", 4, 2, "half", "<articulations><staccato/></articulations>") + Note("G", 4, 2, "half"),
       songs::kStaccato, 1, true, false},
      {"a staccato over C5", Note("C", 5, 2, "half", "<articulations><staccato/></articulations>") +
                                 Note("C", 5, 2, "half"),
       songs::kStaccato, -1, true, false},
      {"a tenuto under A4", Note("A", 4, 2, "half", "<articulations><tenuto/></articulations>") +
                                Note("A", 4, 2, "half"),
       songs::kTenuto, 1, true, false},
      {"an accent under E4, outside the staff", marked("E", 4, "<accent/>"), songs::kAccent, 1, false,
       true},
      {"a fermata over the staff", Note("E", 4, 4, "whole", "<fermata/>"), songs::kFermata, -1, false,
       true},
  };
  for (const Case& c : cases) {
    const EngravedPage page = EngraveBars({c.bar});
    ASSERT_EQ(page.systems.size(), 1u) << c.what;
    const EngravedSystem& system = page.systems[0];
    const std::vector<Engraved> marks = SymbolsOf(system, Symbol::kArticulation);
    ASSERT_EQ(marks.size(), 1u) << c.what << ": on the first note only";
    const Engraved& mark = marks[0];
    const Engraved head = SymbolsOf(system, Symbol::kHead).front();
    EXPECT_EQ(mark.value, c.mark) << c.what;
    EXPECT_EQ(mark.x2, c.side) << c.what;
    EXPECT_GT(c.side * (mark.y - head.y), 0.7) << c.what << ": clear of its head";
    const double inStaff = mark.y - system.staffTop[0];  // 0 the top line, 4 the bottom
    if (c.inSpace) {
      EXPECT_NEAR(std::abs(inStaff - std::floor(inStaff)), 0.5, 0.01) << c.what;
    }
    if (c.outsideStaff) {
      EXPECT_TRUE(inStaff < -0.5 || inStaff > 4.5) << c.what << " at " << inStaff;
    }
  }
}

TEST(Engraving, LyricsStandUnderTheirNotesAVerseARow) {
  const auto sung = [](const char* step, const std::string& lyrics) {
    return std::string("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>1"
           "</duration><voice>1</voice><type>quarter</type><staff>1</staff>" + lyrics + "</note>";
  };
  const auto lyric = [](int verse, const char* syllabic, const char* text) {
    return "<lyric number=\"" + std::to_string(verse) + "\"><syllabic>" + syllabic +
           "</syllabic><text>" + text + "</text></lyric>";
  };
  // Quarters alone would stand closer than the words let them. "Sing-ing" is joined by a hyphen,
  // and a p under the first note goes below both verses.
  const EngravedPage page = EngraveBars(
      {Dynamic("<dynamics><p/></dynamics>") +
       sung("C", lyric(1, "single", "我们") + lyric(2, "begin", "Sing")) +
       sung("D", lyric(1, "single", "一起") + lyric(2, "end", "ing")) +
       sung("E", lyric(1, "single", "唱") + lyric(2, "single", "along")) +
       sung("F", lyric(1, "single", "歌"))});
  ASSERT_EQ(page.systems.size(), 1u);
  const EngravedSystem& system = page.systems[0];
  const std::vector<Engraved> heads = SymbolsOf(system, Symbol::kHead);
  const std::vector<Engraved> lyrics = SymbolsOf(system, Symbol::kLyric);
  ASSERT_EQ(heads.size(), 4u);
  ASSERT_EQ(lyrics.size(), 7u);
  std::vector<std::string> texts;
  std::vector<std::vector<Engraved>> rows(2);
  for (const Engraved& l : lyrics) {
    texts.push_back(system.texts.at(std::size_t(l.value)));
    rows[l.y == lyrics.front().y ? 0 : 1].push_back(l);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"我们", "Sing", "一起", "ing", "唱", "along", "歌"}));
  ASSERT_EQ(rows[0].size(), 4u);
  ASSERT_EQ(rows[1].size(), 3u);
  EXPECT_GT(rows[1][0].y, rows[0][0].y + 1.5) << "the second verse under the first";
  EXPECT_GT(rows[0][0].y, system.staffTop[0] + 4 + 1.5) << "under the treble";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      EXPECT_NEAR(row[i].x, heads[i].x, 0.01) << "under its note";
      if (i == 0) continue;
      const double gap = (row[i].x - LyricWidth(system.texts[std::size_t(row[i].value)]) / 2) -
                         (row[i - 1].x + LyricWidth(system.texts[std::size_t(row[i - 1].value)]) / 2);
      EXPECT_GT(gap, 0.2) << "syllables do not touch: " << i;
    }
  }
  const std::vector<Engraved> hyphens = SymbolsOf(system, Symbol::kHyphen);
  ASSERT_EQ(hyphens.size(), 1u);
  EXPECT_GT(hyphens[0].x, rows[1][0].x);
  EXPECT_LT(hyphens[0].x, rows[1][1].x);
  EXPECT_EQ(hyphens[0].y, rows[1][0].y);
  const std::vector<Engraved> names = SymbolsOf(system, Symbol::kDynamic);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_GT(names[0].y, rows[1][0].y + 1) << "the dynamic below the verses";
  EXPECT_LT(names[0].y, system.staffTop[1]) << "and above the bass";
}

TEST(Engraving, DynamicNamesRoundTripThroughTheirCode) {
  for (const char* name : {"p", "pp", "ppp", "mp", "mf", "f", "fff", "sfz", "fp", "rfz", "n"}) {
    EXPECT_EQ(DynamicName(DynamicCode(name)), name);
    EXPECT_NE(DynamicCode(name), 0) << name;
  }
  EXPECT_EQ(DynamicCode("cresc"), 0);
  EXPECT_EQ(DynamicCode(""), 0);
  EXPECT_EQ(DynamicCode("ppppppp"), 0);
}

}  // namespace
}  // namespace quellwyn::notation
