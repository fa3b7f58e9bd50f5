// SPDX-License-Identifier: GPL-3.0-or-later
// Every staff picture is read back from its pixels and compared with what the key's pitch name
// says should be written.
#include "artwork/music_font.h"
#include "study/staff_image_reader.h"
#include "study/staff_picture.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>

namespace quellwyn::study {
namespace {

using testing::ReadStaff;
using testing::StaffReading;

// Pitch name of a key, e.g. "C#4" for index 40 (the keyboard starts on A0, middle C is C4).
QString PitchName(int index) {
  static const char* const kNames[12] = {"A",  "A#", "B", "C",  "C#", "D",
                                         "D#", "E",  "F", "F#", "G",  "G#"};
  // Octave numbers change at C: A0 B0 C1 ... so count from the C below A0.
  const int fromC = index + 9;
  return QString::fromLatin1(kNames[index % 12]) + QString::number(fromC / 12);
}

// Staff step of a pitch name, counted in letter names from the clef's bottom line
// (E4 on the treble staff, G2 on the bass staff).
int ExpectedStep(const QString& name, Clef clef) {
  const QString letters = QStringLiteral("CDEFGAB");
  const int octave = name.back().digitValue();
  const int letter = static_cast<int>(letters.indexOf(name.front()));
  const int bottomOctave = clef == Clef::kTreble ? 4 : 2;
  const int bottomLetter = static_cast<int>(letters.indexOf(clef == Clef::kTreble ? u'E' : u'G'));
  return (octave - bottomOctave) * 7 + (letter - bottomLetter);
}

int ExpectedLedgers(int step) {
  int count = 0;
  for (int s = -2; s >= step; s -= 2) ++count;
  for (int s = 10; s <= step; s += 2) ++count;
  return count;
}

TEST(StaffPitchNames, AnchorsOfTheKeyboard) {
  EXPECT_EQ(PitchName(0), "A0");
  EXPECT_EQ(PitchName(39), "C4");
  EXPECT_EQ(PitchName(40), "C#4");
  EXPECT_EQ(PitchName(87), "C8");
  EXPECT_EQ(ExpectedStep("C4", Clef::kTreble), -2);  // one ledger line below
  EXPECT_EQ(ExpectedStep("C4", Clef::kBass), 10);    // one ledger line above
  EXPECT_EQ(ExpectedStep("F3", Clef::kBass), 6);     // the bass clef's own line
  EXPECT_EQ(ExpectedStep("G4", Clef::kTreble), 2);   // the treble clef's own line
}

struct Case {
  Clef clef;
  int index;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.clef == Clef::kBass ? "bass " : "treble ") << c.index;
}

class StaffPictureTest : public ::testing::TestWithParam<Case> {};

TEST_P(StaffPictureTest, NoteReadsAsItsPitch) {
  const Case c = GetParam();
  const QString name = PitchName(c.index);
  const int step = ExpectedStep(name, c.clef);
  const bool black = name.contains(u'#');
  for (qreal dpr : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(QStringLiteral("%1 at dpr %2").arg(name).arg(dpr).toStdString());
    const QImage image = StaffPictureImage(c.clef, c.index, dpr);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(250, 250) * dpr);
    EXPECT_EQ(image.devicePixelRatio(), dpr);

    const std::optional<StaffReading> r = ReadStaff(image);
    ASSERT_TRUE(r.has_value()) << "no staff and head found";
    const double s = r->space;

    // Even staff spaces of one line weight.
    for (int i = 1; i < 5; ++i) {
      EXPECT_NEAR(r->lineCentres[i] - r->lineCentres[i - 1], s, 0.51);
      EXPECT_EQ(r->lineThickness[i], r->lineThickness[0]);
    }

    // One note head, on the line or space of its pitch.
    EXPECT_EQ(r->solidBlobsRightOfClef, 1);
    const double measured = r->StepOfHead();
    EXPECT_NEAR(measured, std::round(measured), 0.2) << "head sits between line and space";
    EXPECT_EQ(static_cast<int>(std::lround(measured)), step);

    // A head one space high and a little wider than high.
    EXPECT_GE(r->headHeight, 0.85 * s);
    EXPECT_LE(r->headHeight, 1.25 * s);
    EXPECT_GE(r->headWidth, 0.9 * s);
    EXPECT_LE(r->headWidth, 1.45 * s);

    // Ledger lines on both sides of the head, and no longer than a short reach past it.
    EXPECT_EQ(r->ledgersRight, ExpectedLedgers(step));
    EXPECT_EQ(r->ledgersLeft, ExpectedLedgers(step));
    EXPECT_TRUE(r->ledgerStopsShort);

    // A sharp before a black key's note: two tall strokes, the left one set lower, centred on
    // the head. Nothing tall before a white key's note.
    if (black) {
      ASSERT_EQ(r->strokesBefore.size(), 2u);
      const testing::Run& left = r->strokesBefore[0];
      const testing::Run& right = r->strokesBefore[1];
      EXPECT_GT(left.start, right.start);
      EXPECT_GT(left.end, right.end);
      const double centre =
          (std::min(left.start, right.start) + std::max(left.end, right.end)) / 2.0;
      EXPECT_NEAR(centre, r->headY, 0.35 * s);
    } else {
      EXPECT_TRUE(r->strokesBefore.empty());
    }
  }
}

std::vector<Case> AllPictures() {
  std::vector<Case> cases;
  for (int i = 15; i <= 46; ++i) cases.push_back({Clef::kBass, i});
  for (int i = 31; i <= 68; ++i) cases.push_back({Clef::kTreble, i});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(All70, StaffPictureTest, ::testing::ValuesIn(AllPictures()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           return std::string(test.param.clef == Clef::kBass ? "Bass" : "Treble") +
                                  std::to_string(test.param.index);
                         });

TEST(StaffPictureRange, OnlyKeysOfTheStaffHaveAPicture) {
  EXPECT_TRUE(StaffPictureImage(Clef::kBass, 14).isNull());
  EXPECT_FALSE(StaffPictureImage(Clef::kBass, 15).isNull());
  EXPECT_FALSE(StaffPictureImage(Clef::kBass, 46).isNull());
  EXPECT_TRUE(StaffPictureImage(Clef::kBass, 47).isNull());
  EXPECT_TRUE(StaffPictureImage(Clef::kTreble, 30).isNull());
  EXPECT_FALSE(StaffPictureImage(Clef::kTreble, 31).isNull());
  EXPECT_FALSE(StaffPictureImage(Clef::kTreble, 68).isNull());
  EXPECT_TRUE(StaffPictureImage(Clef::kTreble, 69).isNull());
  EXPECT_TRUE(StaffPicture(Clef::kTreble, 69).isNull());
}

TEST(StaffPictureRange, PixmapMatchesImageAndKeepsLogicalSize) {
  const QPixmap pixmap = StaffPicture(Clef::kTreble, 39, 2.0);
  EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(250, 250));
  EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
            StaffPictureImage(Clef::kTreble, 39, 2.0).convertToFormat(QImage::Format_ARGB32));
}

// Lines land on whole device pixels at whole ratios: the rows just outside a line are paper.
TEST(StaffPictureCrispness, LinesHaveNoGreyFringe) {
  for (qreal dpr : {1.0, 2.0}) {
    const QImage image =
        StaffPictureImage(Clef::kTreble, 50, dpr).convertToFormat(QImage::Format_Grayscale8);
    const std::optional<StaffReading> r = ReadStaff(image);
    ASSERT_TRUE(r.has_value());
    const int x = image.width() - static_cast<int>(30 * dpr);  // right of the note, clear of it
    for (double centre : r->lineCentres) {
      const int half = r->lineThickness[0] / 2;
      const int above = static_cast<int>(std::floor(centre)) - half - 1;
      const int below = static_cast<int>(std::ceil(centre)) + half + 1;
      EXPECT_GT(image.pixelColor(x, above).value(), 235) << "dpr " << dpr;
      EXPECT_GT(image.pixelColor(x, below).value(), 235) << "dpr " << dpr;
      EXPECT_LT(image.pixelColor(x, static_cast<int>(centre)).value(), 60) << "dpr " << dpr;
    }
  }
}

// Ink of the clef: the dark pixels left of the note area that are not on a staff line's rows.
struct ClefInk {
  int top = -1, bottom = -1, pixels = 0;
};

ClefInk ClefInkOf(const QImage& picture, const StaffReading& r) {
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const int right = static_cast<int>(grey.width() * 0.3);
  ClefInk ink;
  for (int y = 0; y < grey.height(); ++y) {
    bool onLine = false;
    for (std::size_t i = 0; i < r.lineCentres.size(); ++i)
      onLine |= std::abs(y - r.lineCentres[i]) <= r.lineThickness[i] / 2.0 + 1;
    if (onLine) continue;
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < right; ++x) {
      if (row[x] >= 128) continue;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ++ink.pixels;
    }
  }
  return ink;
}

// On a machine without the music face every staff picture still carries a clef, drawn by hand
// where the face's glyph would stand, and still reads as its note.
TEST(StaffPictureWithoutMusicFont, EveryPictureKeepsItsClef) {
  for (qreal dpr : {1.0, 1.5, 2.0}) {
    for (const Case& c : AllPictures()) {
      SCOPED_TRACE(QStringLiteral("%1 %2 at dpr %3")
                       .arg(c.clef == Clef::kBass ? "bass" : "treble")
                       .arg(c.index)
                       .arg(dpr)
                       .toStdString());
      const QImage withFace = StaffPictureImage(c.clef, c.index, dpr);
      artwork::MusicFont::SetFamily(QStringLiteral("Quellwyn Absent Face"));
      const QImage drawn = StaffPictureImage(c.clef, c.index, dpr);
      artwork::MusicFont::SetFamily(QString::fromLatin1(artwork::MusicFont::kNotoMusic));

      const std::optional<StaffReading> r = ReadStaff(drawn);
      ASSERT_TRUE(r.has_value()) << "no staff and head found";
      EXPECT_EQ(r->solidBlobsRightOfClef, 1);
      EXPECT_EQ(static_cast<int>(std::lround(r->StepOfHead())),
                ExpectedStep(PitchName(c.index), c.clef));

      // Both pictures share their staff lines, so one reading serves both.
      const ClefInk hand = ClefInkOf(drawn, *r);
      const ClefInk face = ClefInkOf(withFace, *r);
      ASSERT_GT(hand.pixels, 0) << "an empty staff";
      // As tall as the face's clef, where it stands, and about as heavy.
      EXPECT_NEAR(hand.top, face.top, 0.4 * r->space);
      EXPECT_NEAR(hand.bottom, face.bottom, 0.4 * r->space);
      EXPECT_GT(hand.pixels, face.pixels * 0.6);
      EXPECT_LT(hand.pixels, face.pixels * 1.6);
      // The treble clef reaches past both outer lines; the bass clef stays between them.
      if (c.clef == Clef::kTreble) {
        EXPECT_LT(hand.top, r->lineCentres.front() - r->space);
        EXPECT_GT(hand.bottom, r->lineCentres.back() + r->space);
      } else {
        EXPECT_GT(hand.top, r->lineCentres.front() - 0.5 * r->space);
        EXPECT_LT(hand.bottom, r->lineCentres.back());
      }
    }
  }
}

}  // namespace
}  // namespace quellwyn::study
