// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/numbered_notation.h"

#include <gtest/gtest.h>

#include "notation/grid_setting.h"
#include "notation/piece_fixture.h"

namespace quellwyn::notation {
namespace {

std::string NumberedOf(const std::vector<NoteAt>& notes, int beats, int fifths,
                       bool minor = false) {
  return NumberedText(ToNumbered(SetOnGrid(PieceOf(notes, beats, 4, fifths, minor)).staves[0]));
}

std::vector<NoteAt> CMajorScale() {
  std::vector<NoteAt> notes;
  for (int m : {60, 62, 64, 65, 67, 69, 71, 72}) {
    notes.push_back({m, static_cast<std::int64_t>(notes.size()) * kTicks});
  }
  return notes;
}

struct ScaleCase {
  const char* name;
  int fifths;
  const char* numbered;
};

class CMajorScaleIn : public testing::TestWithParam<ScaleCase> {};

// The same notes read in another key: degrees, dots below the tonic's octave, a sign where the
// note is not in the key.
TEST_P(CMajorScaleIn, ReadsAsDegreesOfTheKey) {
  EXPECT_EQ(NumberedOf(CMajorScale(), 4, GetParam().fifths), GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(Keys, CMajorScaleIn,
                         testing::Values(ScaleCase{"C", 0, "1=C 4/4 | 1 2 3 4 | 5 6 7 1' |"},
                                         ScaleCase{"G", 1, "1=G 4/4 | 4, 5, 6, ♭7, | 1 2 3 4 |"},
                                         ScaleCase{"F", -1, "1=F 4/4 | 5, 6, 7, 1 | 2 3 ♯4 5 |"}),
                         [](const testing::TestParamInfo<ScaleCase>& param) {
                           return std::string(param.param.name);
                         });

// A dotted quarter and an eighth, a half and a rest, sixteenths, an empty bar, a tie.
std::vector<NoteAt> MelodyInG() {
  return {{67, 0, 720},    {69, 720, 240},  {71, 960, 480},  {74, 1440, 960}, {64, 2880, 120},
          {66, 3000, 120}, {55, 3120, 240}, {71, 3360, 960}, {81, 5760, 1920}};
}

struct NumberedCase {
  const char* name;
  std::vector<NoteAt> notes;
  int beats;
  int fifths;
  bool minor;
  const char* numbered;
};

class Numbered : public testing::TestWithParam<NumberedCase> {};

TEST_P(Numbered, WritesTheRhythm) {
  const NumberedCase& c = GetParam();
  EXPECT_EQ(NumberedOf(c.notes, c.beats, c.fifths, c.minor), c.numbered);
}

INSTANTIATE_TEST_SUITE_P(
    Rhythm, Numbered,
    testing::Values(
        NumberedCase{"ValuesRestsAndTies", MelodyInG(), 3, 1, false,
                     "1=G 3/4 | 1. 2_ 3 | 5 - 0 | 6,__ 7,__ 1,_ 3 - | 0 0 0 | 2' - -~ | 2' 0 0 |"},
        NumberedCase{"TripletsAndAnEighthRest",
                     {{60, 0, 160}, {62, 160, 160}, {64, 320, 160}, {67, 480, 240}, {84, 1920}},
                     2,
                     0,
                     false,
                     "1=C 2/4 | 1_t 2_t 3_t 5_ 0_ | 0 0 | 1'' 0 |"},
        // A minor key reads as its relative major, as songbooks print it.
        NumberedCase{"AMinorAsC",
                     {{69, 0}, {68, 480}, {69, 960}, {57, 1440}},
                     4,
                     0,
                     true,
                     "1=C 4/4 | 6 ♯5 6 6, |"},
        NumberedCase{"BFlat",
                     {{70, 0}, {63, 480}, {65, 960}, {58, 1440, 1920}},
                     4,
                     -2,
                     false,
                     "1=♭B 4/4 | 1 4, 5, 1,~ | 1, - - 0 |"}),
    [](const testing::TestParamInfo<NumberedCase>& param) {
      return std::string(param.param.name);
    });

// Each numbered note names the written event it comes from and where it stands in its bar, so
// that a view colours and places it: a whole-bar rest writes a 0 on each of its quarters.
TEST(Numbered, EachNoteKnowsItsEventAndPlace) {
  const NumberedStaff numbered = ToNumbered(SetOnGrid(PieceOf(MelodyInG(), 3, 4, 1)).staves[0]);
  ASSERT_GE(numbered.bars.size(), 4u);
  using Places = std::vector<std::pair<int, int>>;
  const auto places = [&](std::size_t bar) {
    Places out;
    for (const NumberedNote& note : numbered.bars[bar].notes)
      out.push_back({note.event, note.start});
    return out;
  };
  EXPECT_EQ(places(0), (Places{{0, 0}, {1, 36}, {2, 48}}));  // 1. 2_ 3
  EXPECT_EQ(places(1), (Places{{0, 0}, {1, 48}}));           // 5 - 0
  EXPECT_EQ(places(3), (Places{{0, 0}, {0, 24}, {0, 48}}));  // 0 0 0
}

// A pickup of an eighth with no notes in a hand: its whole-bar rest is an eighth's 0, not a
// quarter's.
TEST(Numbered, AWholeBarRestInABarShorterThanAQuarterIsUnderlined) {
  WrittenBar pickup;
  pickup.beats = 3;
  pickup.beatType = 8;
  pickup.length = 12;
  pickup.events = {{{}, {NoteValue::kWhole, false, false}, 0, 12, false}};
  WrittenStaff staff;
  staff.bars = {pickup};
  EXPECT_EQ(NumberedText(ToNumbered(staff)), "1=C 3/8 | 0_ |");
}

TEST(NumberedKeyName, NamesTheMajorTonicWithItsSignFirst) {
  EXPECT_EQ(NumberedKeyName({0, 6, false}), "♯F");
  EXPECT_EQ(NumberedKeyName({0, -3, false}), "♭E");
  EXPECT_EQ(NumberedKeyName({0, 1, true}), "G");  // E minor
  EXPECT_EQ(NumberedKeyName({0, 0, false}), "C");
}

// A chord's degrees, low to high; a key change names the new key at its bar.
TEST(Numbered, ChordsAndAKeyChange) {
  songs::Piece piece = PieceOf(
      {{48, 0, 4 * kTicks}, {52, 0, 4 * kTicks}, {55, 0, 4 * kTicks}, {50, 4 * kTicks, 4 * kTicks}},
      4, 4, 0);
  piece.keys.push_back({4 * kTicks, 2, false});
  const NumberedStaff numbered = ToNumbered(SetOnGrid(piece).staves[0]);
  EXPECT_EQ(NumberedText(numbered), "1=C 4/4 | 1,+3,+5, - - - | 1=D 1, - - - |");
}

}  // namespace
}  // namespace quellwyn::notation
