// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/key_spelling.h"

#include <gtest/gtest.h>

#include "notation/grid_setting.h"
#include "notation/piece_fixture.h"
#include "notation/written_text.h"

namespace quellwyn::notation {
namespace {

// Quarters, one after another, from bar 1.
std::vector<NoteAt> Line(std::initializer_list<int> midi) {
  std::vector<NoteAt> notes;
  for (int m : midi) notes.push_back({m, static_cast<std::int64_t>(notes.size()) * kTicks});
  return notes;
}

struct SpellingCase {
  const char* name;
  int fifths;
  bool minor;
  std::vector<NoteAt> notes;
  const char* treble;
};

class SpellingByKey : public testing::TestWithParam<SpellingCase> {};

TEST_P(SpellingByKey, SpellsAndShowsSigns) {
  const SpellingCase& c = GetParam();
  EXPECT_EQ(StaffText(SetOnGrid(PieceOf(c.notes, 4, 4, c.fifths, c.minor)).staves[0]), c.treble);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SpellingByKey,
    testing::Values(
        SpellingCase{"C", 0, false, Line({61, 63, 66, 68, 70, 72, 71, 69}),
                     "C#4*/4 Eb4*/4 F#4*/4 G#4*/4 | Bb4*/4 C5/4 Bn4*/4 A4/4"},
        // Once a bar for each step and octave; a natural takes a sign back; a new bar forgets.
        SpellingCase{"CSignsOncePerBar", 0, false, Line({66, 66, 67, 65, 78, 66}),
                     "F#4*/4 F#4/4 G4/4 Fn4*/4 | F#5*/4 F#4*/4 r/2"},
        // A note outside the key a semitone from the next is spelled the way it moves.
        SpellingCase{"CByDirection", 0, false, Line({63, 64, 63, 62, 70, 71, 66, 65}),
                     "D#4*/4 E4/4 Eb4*/4 Dn4*/4 | A#4*/4 B4/4 Gb4*/4 F4/4"},
        SpellingCase{"GByDirection", 1, false, Line({70, 71, 70, 69, 61, 62, 63, 62}),
                     "A#4*/4 B4/4 Bb4*/4 An4*/4 | C#4*/4 D4/4 Eb4*/4 D4/4"},
        SpellingCase{"G", 1, false, Line({67, 69, 71, 72, 74, 76, 78, 79, 77, 75, 73, 68}),
                     "G4/4 A4/4 B4/4 C5/4 | D5/4 E5/4 F#5/4 G5/4 | Fn5*/4 D#5*/4 C#5*/4 G#4*/4"},
        SpellingCase{"D", 2, false, Line({62, 66, 73, 72, 70, 65, 66, 73}),
                     "D4/4 F#4/4 C#5/4 Cn5*/4 | A#4*/4 Fn4*/4 F#4*/4 C#5/4"},
        SpellingCase{"F", -1, false, Line({65, 70, 71, 70, 63, 61, 66, 68}),
                     "F4/4 Bb4/4 Bn4*/4 Bb4*/4 | Eb4*/4 Db4*/4 Gb4*/4 Ab4*/4"},
        SpellingCase{"BFlat", -2, false, Line({70, 63, 68, 64, 71, 61, 66, 70}),
                     "Bb4/4 Eb4/4 Ab4*/4 En4*/4 | Bn4*/4 Db4*/4 Gb4*/4 Bb4*/4"},
        SpellingCase{"AMinorLeadingNote", 0, true, Line({69, 68, 69, 70}),
                     "A4/4 G#4*/4 A4/4 Bb4*/4"},
        SpellingCase{"DMinorLeadingNote", -1, true, Line({62, 61, 62, 70}),
                     "D4/4 C#4*/4 D4/4 Bb4/4"}),
    [](const testing::TestParamInfo<SpellingCase>& param) {
      return std::string(param.param.name);
    });

// A tied note's sign is not repeated over the bar line, but the next note of that pitch there
// shows it again.
TEST(SpellingByKey, ATiedNoteKeepsItsSign) {
  const WrittenPiece written = SetOnGrid(PieceOf({{66, 3 * kTicks, 2 * kTicks}, {66, 5 * kTicks}}));
  EXPECT_EQ(StaffText(written.staves[0]), "r/2 r/4 F#4*/4~ | F#4/4 F#4*/4 r/2");
}

struct EstimateCase {
  const char* name;
  std::vector<int> midi;
  int fifths;
  bool minor;
};

class KeyEstimate : public testing::TestWithParam<EstimateCase> {};

TEST_P(KeyEstimate, FindsTheKeyTheNotesFit) {
  const EstimateCase& c = GetParam();
  std::vector<NoteAt> notes;
  for (int m : c.midi) notes.push_back({m, static_cast<std::int64_t>(notes.size()) * kTicks});
  notes.back().length = 4 * kTicks;  // the tonic held at the end
  const songs::Piece piece = PieceOf(notes, 4, 4, 0, false, true);
  const songs::KeySignature key = EstimateKey(piece.notes);
  EXPECT_EQ(key.fifths, c.fifths);
  EXPECT_EQ(key.minor, c.minor);
  // The setting spells by the estimated key and carries it on every bar.
  const WrittenPiece written = SetOnGrid(piece);
  for (const WrittenBar& bar : written.staves[0].bars) EXPECT_EQ(bar.key.fifths, c.fifths);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, KeyEstimate,
    testing::Values(EstimateCase{"CMajor", {60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 60}, 0, false},
                    EstimateCase{"DMajor", {62, 64, 66, 67, 69, 71, 73, 74, 69, 66, 62}, 2, false},
                    EstimateCase{
                        "EFlatMajor", {63, 65, 67, 68, 70, 72, 74, 75, 70, 67, 63}, -3, false},
                    EstimateCase{"AMinor", {69, 71, 72, 74, 76, 77, 80, 81, 76, 72, 69}, 0, true},
                    EstimateCase{"EMinor", {64, 66, 67, 69, 71, 72, 75, 76, 71, 67, 64}, 1, true}),
    [](const testing::TestParamInfo<EstimateCase>& param) {
      return std::string(param.param.name);
    });

// Without a signature, D major's notes are written with its sharps and show none.
TEST(KeyEstimate, SpellsByTheEstimatedKey) {
  const WrittenPiece written =
      SetOnGrid(PieceOf(Line({62, 66, 69, 73, 74, 73, 71, 74}), 4, 4, 0, false, true));
  EXPECT_EQ(StaffText(written.staves[0]), "D4/4 F#4/4 A4/4 C#5/4 | D5/4 C#5/4 B4/4 D5/4");
}

// A notated file's own spelling stays, whatever the key would say.
TEST(NotatedSpelling, TheFilesSpellingIsKept) {
  songs::Piece piece = PieceOf(Line({68, 68, 70, 66}), 4, 4, 1);
  piece.notes[0].spelling = {'A', -1, 4};
  piece.notes[1].spelling = {'G', 1, 4};
  piece.notes[2].spelling = {'A', 1, 4};
  piece.notes[3].spelling = {'G', -1, 4};
  EXPECT_EQ(StaffText(SetOnGrid(piece).staves[0]), "Ab4*/4 G#4*/4 A#4*/4 Gb4*/4");
}

}  // namespace
}  // namespace quellwyn::notation
