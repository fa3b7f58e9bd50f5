// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/numbered_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <variant>

#include "notation/grid_setting.h"
#include "notation/numbered_notation.h"
#include "notation/piece_fixture.h"
#include "practice/numbered_image_reader.h"
#include "practice/numbered_layout.h"
#include "songs/read_piece.h"
#include "songs/songbook.h"

namespace quellwyn::practice {
namespace {

using notation::kTicks;
using notation::NoteAt;
using notation::PieceOf;
using songs::Hand;
using songs::NoteVerdict;
using testing::Mark;
using testing::NumberedReading;

constexpr QSize kSize(1400, 700);
constexpr double kBarSec = 2.0;  // 4/4 at the fixtures' 120 to the quarter

// A piece on the view, with a clock the test moves.
class Page {
 public:
  explicit Page(const songs::Piece& piece)
      : piece_(piece), timeline_(songs::PracticeTimeline::Of(piece)) {
    view_.SetScene(std::make_shared<NotationScene>(piece_, timeline_));
  }

  NumberedView& view() { return view_; }
  void At(double sec) { sec_ = sec; }
  void Later(std::int64_t ns) { nowNs_ += ns; }

  QImage Frame(int scale = 1, QSize size = kSize) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    view_.Render(painter, QSizeF(size));
    painter.end();
    return image;
  }
  NumberedReading Read(int scale = 1, QSize size = kSize) {
    return testing::ReadNumbered(Frame(scale, size));
  }

  // The timeline note of `midi` in `hand` (the first if it comes again).
  int NoteOf(int midi, Hand hand) const {
    for (std::size_t i = 0; i < timeline_.notes.size(); ++i) {
      const songs::TimedNote& note = timeline_.notes[i];
      if (note.key == base::KeyOfMidiNote(midi) && note.hand == hand) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no note " << midi;
    return 0;
  }
  std::vector<NoteVerdict> Pending() const {
    return std::vector<NoteVerdict>(timeline_.notes.size(), NoteVerdict::kPending);
  }

 private:
  songs::Piece piece_;
  songs::PracticeTimeline timeline_;
  double sec_ = 100.0;  // past the end: the place stands after the last note, out of the way
  std::int64_t nowNs_ = 1'000'000'000;
  NumberedView view_{[this](std::int64_t) {
                       songs::PracticeClock::Position at;
                       at.sec = sec_;
                       return at;
                     },
                     [this] { return nowNs_; }};
};

// The digits of all systems in reading order, one hand's line a system.
std::vector<Mark> Digits(const NumberedReading& reading) {
  std::vector<Mark> all;
  for (const auto& row : reading.DigitRows()) all.insert(all.end(), row.begin(), row.end());
  return all;
}

std::vector<NoteAt> CMajorScale() {
  std::vector<NoteAt> notes;
  for (int m : {60, 62, 64, 65, 67, 69, 71, 72})
    notes.push_back({m, static_cast<std::int64_t>(notes.size()) * kTicks});
  return notes;
}

double CentreX(const QRect& r) {
  return (r.left() + r.right()) / 2.0;
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
         std::abs(a.blue() - b.blue()) < 40;
}

const QColor kInk(28, 28, 30);

struct ScaleCase {
  const char* name;
  int fifths;
  const char* key;     // the heading's letter after "1="
  const char* digits;  // 简谱 of C D E F G A B C in that key
  std::vector<int> octaves;
  const char* signs;  // ' ' none
  int scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.name;
}

class ScaleIn : public ::testing::TestWithParam<ScaleCase> {};

// The same notes read in another key: "1=G" over them, their degrees in order, octave dots
// above or below, a sign where a note leaves the key, a bar line after the fourth and a thin and
// thick line at the end; at 2× the same.
TEST_P(ScaleIn, ReadsAsDegreesOfTheKey) {
  const ScaleCase& c = GetParam();
  Page page(PieceOf(CMajorScale(), 4, 4, c.fifths));
  const NumberedReading reading = page.Read(c.scale);
  const std::vector<Mark> digits = Digits(reading);
  ASSERT_EQ(NumberedReading::TextOf(digits), QString::fromUtf8(c.digits));
  const QString signs = QString::fromUtf8(c.signs);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reading.OctaveOf(digits[i]), c.octaves[i]);
    const QChar sign = reading.SignOf(digits[i]);
    EXPECT_EQ(sign.isNull() ? u' ' : sign, signs[qsizetype(i)]);
    EXPECT_EQ(reading.UnderlinesOf(digits[i]), 0);
  }
  const auto systems = reading.Systems();
  ASSERT_EQ(systems.size(), 1u);
  ASSERT_EQ(systems[0].barLines.size(), 2u);
  EXPECT_TRUE(systems[0].endsDouble);
  EXPECT_LT(digits[3].box.right(), systems[0].barLines[0]);
  EXPECT_GT(digits[4].box.left(), systems[0].barLines[0]);
  EXPECT_LT(digits[7].box.right(), systems[0].barLines[1]);
  // The heading above the first line: the key's letter and the time, 4 over 4.
  std::vector<Mark> heading;
  for (const auto* marks : {&reading.small, &reading.other}) {
    for (const Mark& mark : *marks) {
      if (mark.box.bottom() < systems[0].top - reading.digitHeight) heading.push_back(mark);
    }
  }
  std::sort(heading.begin(), heading.end(),
            [](const Mark& a, const Mark& b) { return a.box.left() < b.box.left(); });
  ASSERT_GE(heading.size(), 4u);
  EXPECT_EQ(heading[0].glyph, u'1');
  EXPECT_EQ(heading[1].glyph, QString::fromUtf8(c.key).front());
  EXPECT_EQ(heading[2].glyph, u'4');
  EXPECT_EQ(heading[3].glyph, u'4');
  EXPECT_LT(std::abs(CentreX(heading[2].box) - CentreX(heading[3].box)), reading.digitHeight / 2)
      << "stacked";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScaleIn,
    ::testing::Values(
        ScaleCase{"C", 0, "C", "12345671", {0, 0, 0, 0, 0, 0, 0, 1}, "        ", 1},
        ScaleCase{"G", 1, "G", "45671234", {-1, -1, -1, -1, 0, 0, 0, 0}, "   ♭    ", 1},
        ScaleCase{"F", -1, "F", "56712345", {-1, -1, -1, 0, 0, 0, 0, 0}, "      ♯ ", 1},
        ScaleCase{"CAt2x", 0, "C", "12345671", {0, 0, 0, 0, 0, 0, 0, 1}, "        ", 2},
        ScaleCase{"GAt2x", 1, "G", "45671234", {-1, -1, -1, -1, 0, 0, 0, 0}, "   ♭    ", 2}),
    [](const ::testing::TestParamInfo<ScaleCase>& param) { return std::string(param.param.name); });

// A new key names itself over the bar it starts, and a new time shows its fraction there; the
// notes after it read in the new key.
TEST(NumberedView, ANewKeyOrTimeIsWrittenAtItsBar) {
  songs::Piece piece = PieceOf({{60, 0},
                                {62, 480},
                                {64, 960},
                                {65, 1440},
                                {62, 1920},
                                {64, 2400},
                                {66, 2880},
                                {67, 3360},
                                {69, 3840},
                                {71, 4320},
                                {73, 4800}},
                               4, 4, 0);
  piece.keys.push_back({1920, 2, false});
  piece.times.push_back({3840, 3, 4});
  piece.endTick = 5280;
  Page page(piece);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const NumberedReading reading = page.Read(scale);
    EXPECT_EQ(NumberedReading::TextOf(Digits(reading)), QStringLiteral("12341234567"));
    const auto systems = reading.Systems();
    ASSERT_EQ(systems.size(), 1u);
    ASSERT_EQ(systems[0].barLines.size(), 3u);
    const int second = systems[0].barLines[0];
    const int third = systems[0].barLines[1];
    // What stands over the line, in the row above its notes: by bar.
    std::vector<Mark> over;
    for (const auto* marks : {&reading.small, &reading.other, &reading.digits}) {
      for (const Mark& mark : *marks) {
        if (mark.box.bottom() < systems[0].top &&
            mark.box.top() > systems[0].top - 2 * reading.digitHeight)
          over.push_back(mark);
      }
    }
    std::sort(over.begin(), over.end(),
              [](const Mark& a, const Mark& b) { return a.box.top() < b.box.top(); });
    QString atSecond, atThird;
    for (const Mark& mark : over) {
      if (mark.box.left() > second && mark.box.right() < third) atSecond += mark.glyph;
      if (mark.box.left() > third) atThird += mark.glyph;
    }
    std::sort(atSecond.begin(), atSecond.end());
    EXPECT_EQ(atSecond, QStringLiteral("1D")) << "1=D";
    EXPECT_EQ(atThird, QStringLiteral("34")) << "3 over 4";
  }
}

// Eighths and sixteenths, a rest, long notes and a dotted quarter, in one hand.
songs::Piece Rhythms() {
  return PieceOf({{60, 0, 240},
                  {62, 240, 240},
                  {64, 480, 120},
                  {65, 600, 120},
                  {67, 720, 120},
                  {69, 840, 120},
                  {71, 1440, 480},
                  {72, 1920, 960},
                  {74, 2880, 960},
                  {64, 3840, 1920},
                  {67, 5760, 720},
                  {69, 6480, 240}},
                 4, 4, 0);
}

class RhythmsAt : public ::testing::TestWithParam<int> {};

// One underline under an eighth and two under a sixteenth, joined through the notes of a beat
// and not into the next; a dash for each further beat of a half and a whole; a rest's 0; the
// dot after a dotted quarter.
TEST_P(RhythmsAt, UnderlinesDashesRestsAndDots) {
  const songs::Piece piece = Rhythms();
  ASSERT_EQ(notation::NumberedText(notation::ToNumbered(notation::SetOnGrid(piece).staves[0])),
            "1=C 4/4 | 1_ 2_ 3__ 4__ 5__ 6__ 0 7 | 1' - 2' - | 3 - - - | 5. 6_ 0 0 |");
  Page page(piece);
  const NumberedReading reading = page.Read(GetParam());
  const std::vector<Mark> d = Digits(reading);
  ASSERT_EQ(NumberedReading::TextOf(d), QStringLiteral("123456071235600"));
  const std::vector<int> underlines = {1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  for (std::size_t i = 0; i < d.size(); ++i)
    EXPECT_EQ(reading.UnderlinesOf(d[i]), underlines[i]) << i;
  // The two eighths of the first beat share one line; the sixteenths of the second share both
  // of theirs, and the first beat's line stops before them.
  EXPECT_EQ(reading.UnderlinesUnder(d[0])[0].box, reading.UnderlinesUnder(d[1])[0].box);
  for (std::size_t i = 3; i < 6; ++i) {
    auto under = [&](std::size_t k) {
      auto lines = reading.UnderlinesUnder(d[k]);
      std::sort(lines.begin(), lines.end(),
                [](const Mark& a, const Mark& b) { return a.box.top() < b.box.top(); });
      return lines;
    };
    ASSERT_EQ(under(i).size(), 2u);
    EXPECT_EQ(under(i)[0].box, under(2)[0].box);
    EXPECT_EQ(under(i)[1].box, under(2)[1].box);
  }
  EXPECT_LT(reading.UnderlinesUnder(d[1])[0].box.right(), d[2].box.left());
  const auto systems = reading.Systems();
  std::vector<int> lines;
  for (const auto& system : systems)
    lines.insert(lines.end(), system.barLines.begin(), system.barLines.end());
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<Mark> row = reading.DigitRows().front();
  EXPECT_EQ(reading.DashesBetween(row, d[0].box.left(), d[7].box.right()), 0);
  EXPECT_EQ(reading.DashesBetween(row, d[7].box.right(), d[9].box.left()), 1) << "1' -";
  EXPECT_EQ(reading.DashesBetween(row, d[9].box.right(), lines[1]), 1) << "2' -";
  EXPECT_EQ(reading.DashesBetween(row, d[10].box.right(), lines[2]), 3) << "3 - - -";
  EXPECT_EQ(reading.MiddleDotsBetween(row, d[11].box.right(), d[12].box.left()), 1) << "5.";
  EXPECT_EQ(reading.MiddleDotsBetween(row, d[0].box.left(), d[11].box.right()), 0);
  EXPECT_EQ(reading.OctaveOf(d[8]), 1);
  EXPECT_EQ(reading.OctaveOf(d[9]), 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, RhythmsAt, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::to_string(param.param) + "x";
                         });

// A chord stacked low to high, a triplet, and a note tied over the bar line.
songs::Piece ChordTripletTie() {
  return PieceOf({{60, 0},
                  {64, 0},
                  {67, 0},
                  {60, 480, 160},
                  {62, 640, 160},
                  {64, 800, 160},
                  {65, 960},
                  {67, 1440, 960},
                  {69, 2400}},
                 4, 4, 0);
}

// The chord's digits stand one over the other, the lowest at the bottom; a small 3 stands over
// the triplet's middle note; an arc joins the tied note to its continuation over the bar line.
TEST(NumberedView, ChordsStackTripletsShowTheirThreeTiesArc) {
  const songs::Piece piece = ChordTripletTie();
  ASSERT_EQ(notation::NumberedText(notation::ToNumbered(notation::SetOnGrid(piece).staves[0])),
            "1=C 4/4 | 1+3+5 1_t 2_t 3_t 4 5~ | 5 6 0 0 |");
  Page page(piece);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const NumberedReading reading = page.Read(scale);
    auto rows = reading.DigitRows();
    ASSERT_FALSE(rows.empty());
    // The line's own row is the longest; the chord's upper digits stand over its first.
    const auto line = std::max_element(
        rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ASSERT_EQ(NumberedReading::TextOf(*line), QStringLiteral("1123455600"));
    const Mark& root = line->front();
    std::vector<Mark> stack;
    for (const Mark& digit : reading.digits) {
      if (std::abs(CentreX(digit.box) - CentreX(root.box)) < reading.digitHeight / 3)
        stack.push_back(digit);
    }
    std::sort(stack.begin(), stack.end(),
              [](const Mark& a, const Mark& b) { return a.box.top() > b.box.top(); });
    EXPECT_EQ(NumberedReading::TextOf(stack), QStringLiteral("135")) << "low to high, upwards";
    // The triplet's 3, over its middle note and nothing else.
    const Mark& middle = (*line)[2];
    int threes = 0;
    for (const Mark& mark : reading.small) {
      if (mark.glyph != u'3' || mark.box.bottom() >= middle.box.top()) continue;
      EXPECT_NEAR(CentreX(mark.box), CentreX(middle.box), reading.digitHeight / 2);
      ++threes;
    }
    EXPECT_EQ(threes, 1);
    // The tie: an arc over the two G's, from one to the other (the bar line cuts it in two).
    const Mark& tied = (*line)[5];
    const Mark& continued = (*line)[6];
    const double d = reading.digitHeight;
    std::vector<Mark> arc;
    for (const auto* marks : {&reading.across, &reading.small, &reading.other}) {
      for (const Mark& mark : *marks) {
        if (mark.box.bottom() >= tied.box.top() || mark.box.bottom() < tied.box.top() - d) continue;
        if (mark.box.left() < tied.box.left() - d / 2 ||
            mark.box.right() > continued.box.right() + d / 2)
          continue;
        arc.push_back(mark);
      }
    }
    ASSERT_FALSE(arc.empty());
    EXPECT_LE(arc.size(), 2u);
    int left = arc.front().box.left();
    int right = arc.front().box.right();
    for (const Mark& part : arc) {
      left = std::min(left, part.box.left());
      right = std::max(right, part.box.right());
    }
    EXPECT_LT(left, CentreX(tied.box) + d / 2);
    EXPECT_GT(right, CentreX(continued.box) - d / 2);
  }
}

// A slur over C D E (of C D E F G A): one arc over those three digits, higher than a tie stands.
TEST(NumberedView, ASlurArcsOverTheNotesItJoins) {
  std::string xml =
      "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
      "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>3</beats>"
      "<beat-type>4</beat-type></time></attributes>";
  const char* steps[] = {"C", "D", "E", "F", "G", "A"};
  for (int i = 0; i < 6; ++i) {
    if (i == 3) xml += "</measure><measure number=\"2\">";
    const char* slur = i == 0 ? "<notations><slur type=\"start\"/></notations>"
                       : i == 2 ? "<notations><slur type=\"stop\"/></notations>"
                                : "";
    xml += std::string("<note><pitch><step>") + steps[i] +
           "</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type>" + slur +
           "</note>";
  }
  xml += "</measure></part></score-partwise>";
  const songs::PieceOrError read = songs::ReadMusicXml(xml);
  ASSERT_TRUE(std::holds_alternative<songs::Piece>(read));
  Page page(std::get<songs::Piece>(read));
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const NumberedReading reading = page.Read(scale);
    const auto rows = reading.DigitRows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& line = rows.front();
    ASSERT_EQ(NumberedReading::TextOf(line), QStringLiteral("123456"));
    const double d = reading.digitHeight;
    std::vector<Mark> arcs;
    for (const auto* marks : {&reading.across, &reading.small, &reading.other}) {
      for (const Mark& mark : *marks) {
        if (mark.box.bottom() < line[0].box.top() && mark.box.bottom() > line[0].box.top() - 1.5 * d &&
            mark.box.width() > d)
          arcs.push_back(mark);
      }
    }
    ASSERT_EQ(arcs.size(), 1u) << "one arc over the line";
    EXPECT_LT(arcs[0].box.left(), CentreX(line[0].box) + d / 2) << "from over C";
    EXPECT_GT(arcs[0].box.right(), CentreX(line[2].box) - d / 2) << "to over E";
    EXPECT_LT(arcs[0].box.right(), line[3].box.left()) << "and not over F";
  }
}

// Syllables under the right hand's digits, a verse a row, each centred under its note with room
// to stand apart; the left hand's line below them.
TEST(NumberedView, LyricsStandUnderTheirDigits) {
  std::string xml =
      "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
      "<measure number=\"1\"><attributes><divisions>2</divisions><time><beats>2</beats>"
      "<beat-type>4</beat-type></time><staves>2</staves></attributes>";
  const char* words[] = {"我们", "一起", "唱", "歌"};
  for (int i = 0; i < 4; ++i) {
    xml += std::string("<note><pitch><step>") + "CDEF"[i] + "</step><octave>4</octave></pitch>"
           "<duration>1</duration><voice>1</voice><type>eighth</type><staff>1</staff>"
           "<lyric number=\"1\"><text>" + words[i] + "</text></lyric>" +
           (i < 2 ? std::string("<lyric number=\"2\"><text>la</text></lyric>") : "") + "</note>";
  }
  xml += "<backup><duration>4</duration></backup><note><pitch><step>C</step><octave>3</octave>"
         "</pitch><duration>4</duration><voice>5</voice><type>half</type><staff>2</staff></note>"
         "</measure></part></score-partwise>";
  const songs::PieceOrError read = songs::ReadMusicXml(xml);
  ASSERT_TRUE(std::holds_alternative<songs::Piece>(read));
  const notation::WrittenPiece written = notation::SetOnGrid(std::get<songs::Piece>(read));
  const NumberedScore score = NumberedScoreOf(written);
  ASSERT_EQ(score.lyrics[0].size(), 6u);
  EXPECT_EQ(score.verses[0], 2);
  const NumberedMetrics metrics = NumberedMetrics::For(24);
  const NumberedPage layout = LayOutNumbered(score, 1200, metrics);
  ASSERT_EQ(layout.systems.size(), 1u);
  const NumberedSystem& system = layout.systems[0];
  EXPECT_GT(system.lyricsBaseline[0], system.baseline[0] + metrics.digitHeight / 2)
      << "under the digits";
  EXPECT_GT(system.baseline[1], system.lyricsBaseline[0] + kVerseStepEm * metrics.em)
      << "the left hand's line below both verses";
  const QFontMetricsF font(NumberedFont(kLyricEm * metrics.em));
  const NumberedBarPlace& bar = system.bars.at(0);
  ASSERT_GE(bar.xs.size(), 4u);
  for (int i = 1; i < 4; ++i) {
    const double room = bar.XOf(score.staves[0].bars[0].notes[std::size_t(i)].start) -
                        bar.XOf(score.staves[0].bars[0].notes[std::size_t(i - 1)].start);
    const double halves = (font.horizontalAdvance(QString::fromUtf8(words[i])) +
                           font.horizontalAdvance(QString::fromUtf8(words[i - 1]))) / 2;
    EXPECT_GT(room, halves) << "the syllables of notes " << i - 1 << " and " << i << " stand apart";
  }
}

// Right hand C D E F | G, left hand C3 G3 | C3.
songs::Piece TwoHands() {
  return PieceOf({{60, 0},
                  {62, 480},
                  {64, 960},
                  {65, 1440},
                  {67, 1920, 1920},
                  {48, 0, 960, Hand::kLeft},
                  {55, 960, 960, Hand::kLeft},
                  {48, 1920, 1920, Hand::kLeft}},
                 4, 4, 0);
}

// The right hand's line over the left's, notes of one time one above the other, bar lines
// through both lines; the widget paints what Render draws and is named for screen readers.
TEST(NumberedView, TheRightHandsLineOverTheLeftsJoinedByBarLines) {
  Page page(TwoHands());
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const NumberedReading reading = page.Read(scale);
    const auto rows = reading.DigitRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(NumberedReading::TextOf(rows[0]), QStringLiteral("12345"));
    EXPECT_EQ(NumberedReading::TextOf(rows[1]), QStringLiteral("151"));
    EXPECT_LT(rows[0].front().box.bottom(), rows[1].front().box.top());
    for (const Mark& low : rows[1]) EXPECT_EQ(reading.OctaveOf(low), -1);
    // C with C3, E with G3, G with C3: the same column.
    const double half = reading.digitHeight / 2;
    EXPECT_NEAR(CentreX(rows[0][0].box), CentreX(rows[1][0].box), half);
    EXPECT_NEAR(CentreX(rows[0][2].box), CentreX(rows[1][1].box), half);
    EXPECT_NEAR(CentreX(rows[0][4].box), CentreX(rows[1][2].box), half);
    const auto systems = reading.Systems();
    ASSERT_EQ(systems.size(), 1u);
    ASSERT_EQ(systems[0].barLines.size(), 2u);
    EXPECT_LT(systems[0].top, rows[0].front().box.top());
    EXPECT_GT(systems[0].bottom, rows[1].front().box.bottom());
    const int line = systems[0].barLines[0];
    EXPECT_LT(rows[0][3].box.right(), line);
    EXPECT_GT(rows[0][4].box.left(), line);
    EXPECT_LT(rows[1][1].box.right(), line);
    EXPECT_GT(rows[1][2].box.left(), line);
  }
  NumberedView& view = page.view();
  EXPECT_EQ(view.accessibleName(), QStringLiteral("乐谱：简谱"));
  view.resize(kSize);
  const auto painted = testing::ReadNumbered(view.grab().toImage()).DigitRows();
  ASSERT_EQ(painted.size(), 2u);
  EXPECT_EQ(NumberedReading::TextOf(painted[0]), QStringLiteral("12345"));
}

// Played right green, missed red, waited for orange: the digit, its octave dot and its dash; and
// back to ink when the marks are cleared, as for a new pass.
TEST(NumberedView, NotesTakeTheColoursOfTheirMarks) {
  Page page(TwoHands());
  std::vector<NoteVerdict> verdicts = page.Pending();
  verdicts[std::size_t(page.NoteOf(62, Hand::kRight))] = NoteVerdict::kOnTime;
  verdicts[std::size_t(page.NoteOf(64, Hand::kRight))] = NoteVerdict::kMissed;
  verdicts[std::size_t(page.NoteOf(55, Hand::kLeft))] = NoteVerdict::kLate;
  const QColor right = NotationView::MarkColor(NoteMark::kPlayedRight, kInk);
  const QColor missed = NotationView::MarkColor(NoteMark::kMissed, kInk);
  const QColor waited = NotationView::MarkColor(NoteMark::kWaitedFor, kInk);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    ASSERT_EQ(NumberedReading::TextOf(Digits(page.Read(scale))), QStringLiteral("12345151"));
    page.view().SetVerdicts(verdicts);
    page.view().SetWaitingFor({page.NoteOf(65, Hand::kRight)});
    const NumberedReading reading = page.Read(scale);
    const auto rows = reading.DigitRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 5u);
    ASSERT_EQ(rows[1].size(), 3u);
    EXPECT_TRUE(Near(rows[0][0].color, kInk)) << rows[0][0].color.name().toStdString();
    EXPECT_TRUE(Near(rows[0][1].color, right)) << rows[0][1].color.name().toStdString();
    EXPECT_TRUE(Near(rows[0][2].color, missed)) << rows[0][2].color.name().toStdString();
    EXPECT_TRUE(Near(rows[0][3].color, waited)) << rows[0][3].color.name().toStdString();
    EXPECT_TRUE(Near(rows[0][4].color, kInk));
    // The left hand's G3, played late but within reach: its digit, the dot below it and its
    // dash are green; the C3 before it stays ink.
    const Mark& g = rows[1][1];
    EXPECT_TRUE(Near(g.color, right)) << g.color.name().toStdString();
    EXPECT_TRUE(Near(rows[1][0].color, kInk));
    int dots = 0;
    for (const Mark& dot : reading.dots) {
      if (dot.box.left() >= g.box.left() - 2 && dot.box.right() <= g.box.right() + 2 &&
          dot.box.top() > g.box.bottom()) {
        EXPECT_TRUE(Near(dot.color, right)) << dot.color.name().toStdString();
        ++dots;
      }
    }
    EXPECT_EQ(dots, 1);
    int dashes = 0;
    for (const Mark& line : reading.across) {
      if (line.box.left() > g.box.right() && line.box.right() < reading.Systems()[0].barLines[0] &&
          line.box.bottom() < g.box.bottom() && line.box.top() > g.box.top()) {
        EXPECT_TRUE(Near(line.color, right)) << line.color.name().toStdString();
        ++dashes;
      }
    }
    EXPECT_EQ(dashes, 1);
    // A new pass: the marks cleared, the same picture in ink again.
    page.view().SetVerdicts(page.Pending());
    page.view().SetWaitingFor({});
    for (const Mark& digit : Digits(page.Read(scale)))
      EXPECT_TRUE(Near(digit.color, kInk)) << QString(digit.glyph).toStdString();
  }
}

struct PlaceCase {
  const char* name;
  double sec;
  // Where the band's centre stands: over a digit of the right hand's line, or between two.
  std::size_t from, to;
  double share;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
  *os << c.name;
}

class PlaceAt : public ::testing::TestWithParam<PlaceCase> {};

// The band stands where the clock says, through both hands' lines: on the first note in the
// lead-in, on each note as it sounds, evenly between two notes, in the second bar after the
// first's bar line, at 1× and 2×.
TEST_P(PlaceAt, TheBandFollowsTheClock) {
  const PlaceCase& c = GetParam();
  Page page(TwoHands());
  page.At(c.sec);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const NumberedReading reading = page.Read(scale);
    const auto rows = reading.DigitRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 5u);
    ASSERT_FALSE(reading.place.isEmpty());
    const double from = CentreX(rows[0][c.from].box);
    const double to = CentreX(rows[0][c.to].box);
    EXPECT_NEAR(CentreX(reading.place), from + (to - from) * c.share, 0.25 * reading.digitHeight);
    EXPECT_LE(reading.place.top(), rows[0].front().box.top());
    EXPECT_GE(reading.place.bottom(), rows[1].front().box.bottom());
    const int barLine = reading.Systems()[0].barLines[0];
    EXPECT_EQ(CentreX(reading.place) > barLine, c.sec >= kBarSec);
  }
}

INSTANTIATE_TEST_SUITE_P(Times, PlaceAt,
                         ::testing::Values(PlaceCase{"LeadIn", -1.5, 0, 0, 0},
                                           PlaceCase{"First", 0.0, 0, 0, 0},
                                           PlaceCase{"Second", 0.5, 1, 1, 0},
                                           PlaceCase{"BetweenThirdAndFourth", 1.25, 2, 3, 0.5},
                                           PlaceCase{"SecondBar", 2.0, 4, 4, 0}),
                         [](const ::testing::TestParamInfo<PlaceCase>& param) {
                           return std::string(param.param.name);
                         });

// In a short view of a long piece the page glides while the piece plays, over a moment and not at
// once, so that the place's line stands at the top with the next one under it; stopped, it stands
// at once where a bar chosen is.
TEST(NumberedView, ThePageGlidesToKeepThePlacesLineAtTheTop) {
  std::vector<NoteAt> notes;
  for (int bar = 0; bar < 48; ++bar) {
    for (int beat = 0; beat < 4; ++beat)
      notes.push_back({60 + 2 * beat, (bar * 4 + beat) * std::int64_t{kTicks}});
    notes.push_back({48, bar * 4 * std::int64_t{kTicks}, 4 * kTicks, Hand::kLeft});
  }
  Page page(PieceOf(notes, 4, 4, 0));
  page.view().SetPlaying(true);
  const QSize size(1400, 500);
  page.At(0.1);
  ASSERT_FALSE(page.Read(1, size).place.isEmpty());

  page.At(18 * kBarSec + 0.1);  // the 19th bar, lines further down
  const NumberedReading setOff = page.Read(1, size);
  page.Later(100'000'000);
  const NumberedReading gliding = page.Read(1, size);
  page.Later(1'000'000'000);
  const NumberedReading there = page.Read(1, size);
  ASSERT_FALSE(setOff.place.isEmpty());
  ASSERT_FALSE(gliding.place.isEmpty());
  ASSERT_FALSE(there.place.isEmpty());
  const double d = there.digitHeight;
  EXPECT_LT(there.place.top(), 3 * d) << "the place's line at the top";
  const auto systems = there.Systems();
  ASSERT_GE(systems.size(), 2u);
  EXPECT_LE(systems[0].top, there.place.bottom());
  EXPECT_GT(systems[1].top, there.place.bottom()) << "the next line below it";
  EXPECT_GT(gliding.place.top(), there.place.top() + d)
      << "a tenth of a second on, still on its way";
  EXPECT_LT(gliding.place.top(), setOff.place.top() - d) << "and moving";

  page.view().SetPlaying(false);
  page.At(6 * kBarSec + 0.1);
  const NumberedReading chosen = page.Read(1, size);
  ASSERT_FALSE(chosen.place.isEmpty());
  EXPECT_LT(chosen.place.top(), 3 * d) << "a bar chosen while stopped: its line at once";
}

// The widget while a piece plays: its frames paint the band's strip where the page stands, and
// what the screen shows is one band at the place, none left behind where it was.
TEST(NumberedView, WhilePlayingTheBandMovesAndLeavesNoTrail) {
  Page page(TwoHands());
  NumberedView& view = page.view();
  view.resize(kSize);
  view.show();
  page.At(0.0);
  view.SetPlaying(true);
  QCoreApplication::processEvents();
  const auto screen = [&view] {
    return testing::ReadNumbered(view.screen()->grabWindow(view.winId()).toImage());
  };
  const auto bandAt = [&](double sec, std::size_t from, std::size_t to, double share) {
    page.At(sec);
    NumberedReading reading;
    for (int frame = 0; frame < 100; ++frame) {
      QTest::qWait(20);
      reading = screen();
      const auto rows = reading.DigitRows();
      if (rows.empty() || rows[0].size() != 5 || reading.place.isEmpty()) continue;
      const double x0 = CentreX(rows[0][from].box);
      const double x = x0 + (CentreX(rows[0][to].box) - x0) * share;
      if (std::abs(CentreX(reading.place) - x) < 0.25 * reading.digitHeight) return reading;
    }
    ADD_FAILURE() << "the band did not come to " << sec << " s";
    return reading;
  };
  const NumberedReading first = bandAt(0.0, 0, 0, 0);
  const int width = first.place.width();
  for (const double sec : {0.5, 1.25}) {
    const NumberedReading later = sec == 0.5 ? bandAt(sec, 1, 1, 0) : bandAt(sec, 2, 3, 0.5);
    EXPECT_LE(std::abs(later.place.width() - width), 2) << sec << " s: one band, no trail";
  }
  view.SetPlaying(false);
}

// Every songbook piece draws, and its page holds as many bars as the written piece: a bar line
// ends each, the last the thin and thick line of the end.
TEST(NumberedView, EachSongbookPieceShowsAllItsBars) {
  for (const songs::SongbookEntry& entry : songs::Songbook()) {
    SCOPED_TRACE(entry.id);
    const songs::PieceOrError read = songs::ReadSongbookPiece(entry.id);
    ASSERT_TRUE(std::holds_alternative<songs::Piece>(read));
    Page page(std::get<songs::Piece>(read));
    const NumberedReading reading = page.Read(1, QSize(1400, 3000));
    const auto systems = reading.Systems();
    ASSERT_FALSE(systems.empty());
    int bars = 0;
    for (std::size_t i = 0; i < systems.size(); ++i) {
      bars += static_cast<int>(systems[i].barLines.size());
      EXPECT_EQ(systems[i].endsDouble, i + 1 == systems.size()) << i;
    }
    EXPECT_EQ(bars, page.view().scene()->BarCount());
    EXPECT_FALSE(reading.DigitRows().empty());
  }
}

}  // namespace
}  // namespace quellwyn::practice
