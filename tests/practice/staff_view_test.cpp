// SPDX-License-Identifier: GPL-3.0-or-later
// The staff view read back from its pixels: every note head of every songbook piece on its line
// or space, and what stands around the heads (signs, ties, rests, chords, colours, the cursor).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <map>

#include "../notation/piece_fixture.h"
#include "practice/notation_scene.h"
#include "practice/page_scroll.h"
#include "practice/staff_page_reader.h"
#include "practice/staff_view.h"
#include "songs/read_piece.h"
#include "songs/songbook.h"

namespace quellwyn::practice {
namespace {

using notation::NoteAt;
using notation::PieceOf;
using songs::Hand;
using testing::ReadPage;
using testing::ReadStaffPage;

constexpr int kWidth = 1100;

// The step where a spelled note is written, counted by hand: E4 on the treble's bottom line, G2
// on the bass's.
int WrittenStep(const songs::Spelling& s, int staff) {
  const std::string letters = "CDEFGAB";
  const int diatonic = s.octave * 7 + static_cast<int>(letters.find(s.step));
  return diatonic - (staff == 0 ? 30 : 18);
}

struct Drawn {
  std::shared_ptr<const NotationScene> scene;
  QImage page;
  double space = 0;
};

std::vector<songs::NoteVerdict> NoVerdicts() {
  return {};
}

// The whole page in one picture, the place before the start (no cursor).
Drawn Draw(const songs::Piece& piece, double dpr = 1, std::vector<songs::NoteVerdict> verdicts = NoVerdicts(),
           std::optional<WrittenPlace> place = std::nullopt) {
  Drawn drawn;
  const auto timeline = songs::PracticeTimeline::Of(piece);
  drawn.scene = std::make_shared<const NotationScene>(piece, timeline);
  StaffView view([](std::int64_t) { return songs::PracticeClock::Position{}; },
                 [] { return std::int64_t{0}; });
  view.SetScene(drawn.scene);
  view.SetVerdicts(std::move(verdicts));
  // Tall enough for the largest staff space; the page then sets the height.
  QImage probe(QSize(kWidth, 700) * dpr, QImage::Format_ARGB32_Premultiplied);
  probe.setDevicePixelRatio(dpr);
  {
    QPainter painter(&probe);
    view.Render(painter, QSizeF(kWidth, 700), {-1, 0}, 0);
  }
  const double height = std::max(700.0, view.page().height * view.space() + 10);
  drawn.page = QImage(QSize(kWidth, int(std::ceil(height))) * dpr, QImage::Format_ARGB32_Premultiplied);
  drawn.page.setDevicePixelRatio(dpr);
  QPainter painter(&drawn.page);
  view.Render(painter, QSizeF(kWidth, height), place.value_or(WrittenPlace{-1, 0}), 0);
  drawn.space = view.space() * dpr;
  return drawn;
}

// Each written chord's steps, low to high, in the order they are written, for one staff; the
// notes of both voices that start together as one column.
std::vector<std::vector<int>> WrittenColumns(const NotationScene& scene, int staff) {
  std::vector<std::vector<int>> columns;
  for (const notation::WrittenBar& bar : scene.written().staves[staff].bars) {
    std::map<int, std::vector<int>> byStart;
    for (const auto* voice : {&bar.events, &bar.lowerVoice}) {
      for (const notation::WrittenEvent& event : *voice) {
        for (const notation::WrittenKey& k : event.keys)
          byStart[event.start].push_back(WrittenStep(k.spelling, staff));
      }
    }
    for (auto& [start, steps] : byStart) {
      std::sort(steps.begin(), steps.end());
      columns.push_back(steps);
    }
  }
  return columns;
}

// The heads read off the picture, grouped as the reader groups a chord, for one staff of each
// system.
std::vector<std::vector<double>> ReadColumns(const ReadPage& read, int staff) {
  std::vector<std::vector<double>> columns;
  for (std::size_t s = static_cast<std::size_t>(staff); s < read.staves.size(); s += 2) {
    const testing::ReadStaff& st = read.staves[s];
    double columnX = -1e9;
    for (const testing::ReadHead& head : st.heads) {
      if (head.x - columnX >= 1.5 * st.space) {
        columns.emplace_back();
        columnX = head.x;
      }
      columns.back().push_back(head.step);
    }
  }
  return columns;
}

void ExpectHeadsAsWritten(const Drawn& drawn, const std::string& what) {
  const ReadPage read = ReadStaffPage(drawn.page);
  ASSERT_GE(read.staves.size(), 2u) << what;
  ASSERT_EQ(read.staves.size() % 2, 0u) << what << ": staves come in pairs";
  for (int staff = 0; staff < 2; ++staff) {
    const auto written = WrittenColumns(*drawn.scene, staff);
    const auto seen = ReadColumns(read, staff);
    ASSERT_EQ(seen.size(), written.size()) << what << ", staff " << staff;
    for (std::size_t c = 0; c < written.size(); ++c) {
      ASSERT_EQ(seen[c].size(), written[c].size()) << what << ", staff " << staff << ", chord " << c;
      for (std::size_t h = 0; h < written[c].size(); ++h) {
        EXPECT_NEAR(seen[c][h], written[c][h], 0.3)
            << what << ", staff " << staff << ", chord " << c << ", head " << h;
      }
    }
  }
}

TEST(StaffView, EveryHeadOfEverySongbookPieceSitsOnItsLineOrSpace) {
  for (const songs::SongbookEntry& entry : songs::Songbook()) {
    const auto read = songs::ReadSongbookPiece(entry.id);
    ASSERT_TRUE(std::holds_alternative<songs::Piece>(read)) << entry.id;
    for (const double dpr : {1.0, 2.0}) {
      ExpectHeadsAsWritten(Draw(std::get<songs::Piece>(read), dpr),
                           entry.id + " at " + std::to_string(int(dpr)) + "x");
    }
  }
}

// Small pieces, each showing one thing a reader looks for around the heads.
TEST(StaffView, ChordsRestsAndLedgerNotesReadBack) {
  const struct {
    const char* what;
    std::vector<NoteAt> notes;
  } kCases[] = {
      {"a triad on one stem", {{60, 0, 960}, {64, 0, 960}, {67, 0, 960}}},
      {"a second in a chord", {{64, 0, 480}, {65, 0, 480}, {72, 480, 480}, {74, 480, 480}}},
      {"rests between notes", {{67, 0, 480}, {67, 960, 240}, {69, 1440, 480}}},
      {"ledger notes above and below", {{84, 0, 480}, {57, 480, 480}, {36, 0, 960, Hand::kLeft}}},
      {"sixteenths and a dotted eighth", {{72, 0, 360}, {74, 360, 120}, {76, 480, 120}, {77, 600, 120}, {79, 720, 240}}},
  };
  for (const auto& c : kCases) ExpectHeadsAsWritten(Draw(PieceOf(c.notes)), c.what);
}

TEST(StaffView, TwoVoicesOnAStaffKeepTheirOwnLengths) {
  // The upper voice two halves, the lower four quarters: at each half, two heads in one column,
  // and between them the lower voice's own.
  std::string xml =
      "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list>"
      "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
      "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
  const auto note = [](const char* step, int duration, int voice, const char* type) {
    return std::string("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>" +
           std::to_string(duration) + "</duration><voice>" + std::to_string(voice) + "</voice><type>" +
           type + "</type></note>";
  };
  xml += note("G", 2, 1, "half") + note("A", 2, 1, "half") + "<backup><duration>4</duration></backup>";
  for (const char* step : {"C", "D", "E", "F"}) xml += note(step, 1, 2, "quarter");
  xml += "</measure></part></score-partwise>";
  const auto read = songs::ReadMusicXml(xml);
  ASSERT_TRUE(std::holds_alternative<songs::Piece>(read)) << std::get<songs::ReadError>(read).why;
  const Drawn drawn = Draw(std::get<songs::Piece>(read));
  const notation::WrittenBar& bar = drawn.scene->written().staves[0].bars.at(0);
  ASSERT_EQ(bar.events.size(), 2u) << "the upper voice: two halves";
  EXPECT_EQ(bar.events[0].duration.value, notation::NoteValue::kHalf);
  ASSERT_EQ(bar.lowerVoice.size(), 4u) << "the lower voice: four quarters";
  ExpectHeadsAsWritten(drawn, "two voices");
  // The half notes' stems go up from them, the quarters' down: ink above G4 and below C4.
  const ReadPage page = ReadStaffPage(drawn.page);
  const auto& heads = page.staves.at(0).heads;
  ASSERT_GE(heads.size(), 2u);
  const double s = page.staves[0].space;
  const auto& c4 = heads[0];  // the first column, low to high: C4 then G4
  const auto& g4 = heads[1];
  EXPECT_GT(testing::DarkPixels(drawn.page, int(c4.x - s), int(c4.y + 1.5 * s), int(c4.x + s),
                                int(c4.y + 2.5 * s)),
            0)
      << "a stem down from C4";
  EXPECT_GT(testing::DarkPixels(drawn.page, int(g4.x - s), int(g4.y - 2.5 * s), int(g4.x + s),
                                int(g4.y - 1.5 * s)),
            0)
      << "a stem up from G4";
}

// Where both voices start a note together a step apart, or on one key with different heads, one
// voice stands a head aside; the same head on one key is written once.
TEST(StaffView, HeadsOfTwoVoicesDoNotCollide) {
  const auto bar = [](const std::string& upper, const std::string& lower) {
    return "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list>"
           "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
           "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>" +
           upper + "<backup><duration>4</duration></backup>" + lower +
           "</measure></part></score-partwise>";
  };
  const auto note = [](const char* step, int duration, int voice, const char* type) {
    return std::string("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>" +
           std::to_string(duration) + "</duration><voice>" + std::to_string(voice) + "</voice><type>" +
           type + "</type></note>";
  };
  const struct {
    const char* what;
    std::string xml;
    std::size_t heads;  // read in the first column
    bool apart;         // by at least a head's width
  } kCases[] = {
      {"a second of quarters",
       bar(note("A", 1, 1, "quarter") + note("A", 3, 1, "half"),
           note("G", 1, 2, "quarter") + note("G", 3, 2, "half")),
       2, true},
      {"a third", bar(note("B", 4, 1, "whole"), note("G", 4, 2, "whole")), 2, false},
      {"one key, a half over a quarter",
       bar(note("G", 2, 1, "half") + note("G", 2, 1, "half"),
           note("G", 1, 2, "quarter") + note("E", 3, 2, "half")),
       2, true},
      {"one key, the same head", bar(note("G", 4, 1, "whole"), note("G", 4, 2, "whole")), 1, false},
  };
  for (const auto& c : kCases) {
    const auto read = songs::ReadMusicXml(c.xml);
    ASSERT_TRUE(std::holds_alternative<songs::Piece>(read)) << c.what;
    const Drawn drawn = Draw(std::get<songs::Piece>(read));
    const ReadPage page = ReadStaffPage(drawn.page);
    ASSERT_GE(page.staves.size(), 1u) << c.what;
    const auto& heads = page.staves[0].heads;
    const double space = page.staves[0].space;
    std::vector<testing::ReadHead> first;
    for (const auto& h : heads) {
      if (first.empty() || h.x - first.front().x < 1.5 * space) first.push_back(h);
    }
    ASSERT_EQ(first.size(), c.heads) << c.what;
    if (c.heads == 2) {
      const double apart = std::abs(first[1].x - first[0].x);
      if (c.apart) {
        EXPECT_GE(apart, 2 * notation::kHeadHalfWidth * space * 0.95) << c.what;
      } else {
        EXPECT_LT(apart, 0.2 * space) << c.what;
      }
    }
  }
}

// The ink just left of the head of the first note (a sign, or nothing), in the treble staff.
int InkBeforeFirstHead(const Drawn& drawn, int head) {
  const ReadPage read = ReadStaffPage(drawn.page);
  const auto& staff = read.staves.at(0);
  const auto& h = staff.heads.at(static_cast<std::size_t>(head));
  const double s = staff.space;
  return testing::DarkPixels(drawn.page, int(h.x - 2.2 * s), int(h.y - 0.4 * s), int(h.x - 0.9 * s),
                             int(h.y + 0.4 * s));
}

TEST(StaffView, AnAccidentalStandsBeforeItsHeadOnlyWhereTheKeyAsksForIt) {
  // F♯ in G major needs no sign; in C it does, and an F later in the bar a natural; in F
  // major (a flat key) the same key is a G♭, with a flat.
  const Drawn inG = Draw(PieceOf({{60, 0, 480}, {66, 480, 480}}, 4, 4, 1));
  const Drawn inC = Draw(PieceOf({{60, 0, 480}, {66, 480, 480}, {69, 960, 480}, {65, 1440, 480}}, 4, 4, 0));
  const Drawn inF = Draw(PieceOf({{60, 0, 480}, {66, 480, 480}}, 4, 4, -1));
  const int plain = InkBeforeFirstHead(inC, 0);  // the first C: nothing before it but a ledger
  EXPECT_LE(InkBeforeFirstHead(inG, 1), plain) << "F♯ in G";
  EXPECT_LE(InkBeforeFirstHead(inC, 2), plain) << "A in C";
  EXPECT_GT(InkBeforeFirstHead(inC, 1), plain + 10) << "F♯ in C";
  EXPECT_GT(InkBeforeFirstHead(inC, 3), plain + 10) << "the natural of F after F♯";
  EXPECT_GT(InkBeforeFirstHead(inF, 1), plain + 10) << "G♭ in F";
  // The flat key writes the black key a step above where the sharp key does.
  const ReadPage readF = ReadStaffPage(inF.page), readC = ReadStaffPage(inC.page);
  EXPECT_NEAR(readC.staves.at(0).heads.at(1).step, 1.0, 0.3) << "F♯ on the bottom space";
  EXPECT_NEAR(readF.staves.at(0).heads.at(1).step, 2.0, 0.3) << "G♭ on the second line";
}

TEST(StaffView, ANoteLongerThanItsBarIsTiedOverTheBarLine) {
  // A whole note and a half from the middle of bar 1: two heads, one each side of the line.
  const Drawn tied = Draw(PieceOf({{67, 0, 960}, {69, 960, 1920}}));
  const Drawn apart = Draw(PieceOf({{67, 0, 960}, {69, 960, 960}, {69, 1920, 960}}));
  for (const Drawn* drawn : {&tied, &apart}) ExpectHeadsAsWritten(*drawn, "a note over the bar line");
  // Between the two A's, over or under them, a tie's curve; none between two struck notes.
  const auto between = [](const Drawn& drawn) {
    const ReadPage read = ReadStaffPage(drawn.page);
    const auto& heads = read.staves.at(0).heads;
    const auto& a = heads.at(1);
    const auto& b = heads.at(2);
    const double s = read.staves[0].space;
    const double mid = (a.x + b.x) / 2;
    // A narrow column half way: the tie crosses it within a space and a half of the heads.
    return testing::DarkPixels(drawn.page, int(mid - 0.2 * s), int(a.y - 1.5 * s), int(mid + 0.2 * s),
                               int(a.y - 0.55 * s)) +
           testing::DarkPixels(drawn.page, int(mid - 0.2 * s), int(a.y + 0.55 * s), int(mid + 0.2 * s),
                               int(a.y + 1.5 * s));
  };
  EXPECT_GT(between(tied), between(apart));
}

TEST(StaffView, HeadsTakeTheColourOfTheirVerdict) {
  const songs::Piece piece = PieceOf({{67, 0, 480}, {69, 480, 480}, {71, 960, 480}});
  const std::vector<songs::NoteVerdict> verdicts = {songs::NoteVerdict::kOnTime, songs::NoteVerdict::kMissed,
                                                    songs::NoteVerdict::kPending};
  const Drawn drawn = Draw(piece, 1, verdicts);
  const ReadPage read = ReadStaffPage(drawn.page);
  const auto& heads = read.staves.at(0).heads;
  ASSERT_EQ(heads.size(), 3u);
  const auto colour = [&](const testing::ReadHead& h) {
    return drawn.page.pixelColor(int(std::lround(h.x)), int(std::lround(h.y)));
  };
  const QColor right = colour(heads[0]), missed = colour(heads[1]), pending = colour(heads[2]);
  EXPECT_GT(right.green(), right.red() + 60) << "played right: green";
  EXPECT_GT(missed.red(), missed.green() + 80) << "missed: red";
  EXPECT_LT(pending.lightness(), 60) << "still to play: ink";
}

TEST(StaffView, TheChordWaitedForIsMarkedUntilItIsPlayed) {
  const songs::Piece piece = PieceOf({{67, 0, 480}, {69, 480, 480}});
  const auto timeline = songs::PracticeTimeline::Of(piece);
  auto scene = std::make_shared<const NotationScene>(piece, timeline);
  StaffView view([](std::int64_t) { return songs::PracticeClock::Position{}; },
                 [] { return std::int64_t{0}; });
  view.SetScene(scene);
  view.SetWaitingFor({1});
  QImage image(kWidth, 700, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&image);
    view.Render(painter, QSizeF(kWidth, 700), {-1, 0}, 0);
  }
  const ReadPage read = ReadStaffPage(image);
  const auto& heads = read.staves.at(0).heads;
  ASSERT_EQ(heads.size(), 2u);
  const QColor awaited = image.pixelColor(int(heads[1].x), int(heads[1].y));
  const QColor before = image.pixelColor(int(heads[0].x), int(heads[0].y));
  EXPECT_GT(awaited.red(), awaited.blue() + 100) << "the awaited A: orange";
  EXPECT_GT(awaited.green(), awaited.blue() + 40);
  EXPECT_LT(before.lightness(), 60) << "the G before it: ink";
}

TEST(PageScroll, ThePlacesSystemStandsAtTheTopAsFarAsThePageGoes) {
  const std::vector<double> tops = {0, 300, 600, 900};  // four systems of 300 pixels
  const struct {
    int current;
    double viewHeight;
    double offset;
  } kCases[] = {
      {0, 700, 0},     {1, 700, 300},  {2, 700, 500},  // the last systems: the page's end
      {3, 700, 500},   {2, 1300, 0},                    // a view taller than the page
      {-1, 700, 0},    {9, 700, 500},
  };
  for (const auto& c : kCases) {
    EXPECT_DOUBLE_EQ(PageOffsetFor(tops, 1200, c.viewHeight, c.current), c.offset)
        << "system " << c.current << " in a view of " << c.viewHeight;
  }
  // A glide is eased from where the page stands, and ends where it was sent.
  PageScroll scroll;
  scroll.JumpTo(0);
  scroll.GlideTo(300, 1'000);
  EXPECT_DOUBLE_EQ(scroll.OffsetAt(1'000), 0);
  const double half = scroll.OffsetAt(1'000 + PageScroll::kGlideNs / 2);
  EXPECT_NEAR(half, 150, 1);
  EXPECT_DOUBLE_EQ(scroll.OffsetAt(1'000 + PageScroll::kGlideNs), 300);
  scroll.GlideTo(600, 1'000 + PageScroll::kGlideNs / 2);  // sent on mid-way: no jump
  EXPECT_NEAR(scroll.OffsetAt(1'000 + PageScroll::kGlideNs / 2), half, 1e-9);
}

TEST(StaffView, TheCursorStandsAtThePlace) {
  // Two bars of four quarters: at the third beat of bar 2, the cursor's band covers the third
  // head of that bar.
  std::vector<NoteAt> notes;
  for (int i = 0; i < 8; ++i) notes.push_back({60 + 2 * (i % 4), i * 480, 480});
  const Drawn plain = Draw(PieceOf(notes));
  const Drawn placed = Draw(PieceOf(notes), 1, {}, WrittenPlace{1, 2.0 * notation::kUnitsPerQuarter});
  const ReadPage read = ReadStaffPage(plain.page);
  const auto& heads = read.staves.at(0).heads;
  ASSERT_EQ(heads.size(), 8u);
  const auto blueAt = [&](const QImage& image, double x) {
    int blue = 0;
    for (int y = int(read.staves[0].lines[0]); y <= int(read.staves[0].lines[4]); ++y) {
      const QColor c = image.pixelColor(int(std::lround(x)), y);
      blue += c.blue() > c.red() + 60;
    }
    return blue;
  };
  EXPECT_GT(blueAt(placed.page, heads[6].x), 5);
  for (std::size_t i : {0u, 3u, 5u, 7u}) EXPECT_EQ(blueAt(placed.page, heads[i].x), 0) << "head " << i;
}

}  // namespace
}  // namespace quellwyn::practice
