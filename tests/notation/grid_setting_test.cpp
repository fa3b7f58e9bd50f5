// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/grid_setting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "notation/piece_fixture.h"
#include "notation/written_checks.h"
#include "notation/written_text.h"
#include "songs/read_piece.h"

namespace quellwyn::notation {
namespace {

using songs::Hand;

constexpr int k8 = kTicks / 2, k16 = kTicks / 4, k32 = kTicks / 8, kT = kTicks / 3;

struct RhythmCase {
  const char* name;
  std::vector<NoteAt> notes;
  const char* treble;
  int beats = 4;
  int beatType = 4;
};

class Rhythm : public testing::TestWithParam<RhythmCase> {};

TEST_P(Rhythm, SetsAsWritten) {
  const RhythmCase& c = GetParam();
  const WrittenPiece written = SetOnGrid(PieceOf(c.notes, c.beats, c.beatType));
  EXPECT_EQ(StaffText(written.staves[0]), c.treble);
  EXPECT_EQ(WrittenFault(written), "");
}

INSTANTIATE_TEST_SUITE_P(
    Grid, Rhythm,
    testing::Values(
        RhythmCase{"OnTheBeat",
                   {{60, 0}, {62, kTicks}, {64, 2 * kTicks}, {65, 3 * kTicks}},
                   "C4/4 D4/4 E4/4 F4/4"},
        // A player a little early or late, by just under a 32nd, ends where the next one starts.
        RhythmCase{"EarlyAndLate",
                   {{60, 0, kTicks - 40},
                    {62, kTicks - 40, kTicks + 99},
                    {64, 2 * kTicks + k32 - 1, kTicks - k32 - 20},
                    {65, 3 * kTicks - 20, kTicks + 10}},
                   "C4/4 D4/4 E4/4 F4/4"},
        RhythmCase{"Sixteenths",
                   {{60, 0, k16}, {62, k16, k16}, {64, k8, k8}, {65, kTicks, 3 * kTicks}},
                   "C4/16 D4/16 E4/8 F4/4~ F4/2"},
        // Off the sixteenths by up to a 32nd's half, they stay sixteenths, not triplets.
        RhythmCase{"RaggedSixteenths",
                   {{60, 10, k16 + 20},
                    {62, k16 + 30, k16 - 20},
                    {64, k8 + 10, k8 - 30},
                    {65, kTicks - 20, 3 * kTicks + 20}},
                   "C4/16 D4/16 E4/8 F4/4~ F4/2"},
        RhythmCase{"Triplets",
                   {{60, 0, kT}, {62, kT, kT}, {64, 2 * kT, kT}, {65, kTicks, 3 * kTicks}},
                   "C4/8t D4/8t E4/8t F4/4~ F4/2"},
        RhythmCase{"PlayedTriplets",
                   {{60, 8, kT - 10},
                    {62, kT - 5, kT},
                    {64, 2 * kT + 10, kT - 20},
                    {65, kTicks + 5, 3 * kTicks}},
                   "C4/8t D4/8t E4/8t F4/4~ F4/2"},
        RhythmCase{"DottedQuarter",
                   {{60, 0, 3 * k8}, {62, 3 * k8, k8}, {64, 2 * kTicks, 3 * k8}, {65, 7 * k8, k8}},
                   "C4/4. D4/8 E4/4. F4/8"},
        RhythmCase{"DottedEighthAndSixteenth",
                   {{60, 0, 3 * k16}, {62, 3 * k16, k16}, {64, kTicks, 3 * kTicks}},
                   "C4/8. D4/16 E4/4~ E4/2"},
        // A dotted quarter on beat 2 of 4/4 would hide the middle of the bar.
        RhythmCase{"NoDottedQuarterOverTheMiddle",
                   {{60, 0}, {62, kTicks, 3 * k8}, {64, 5 * k8, k8}, {65, 3 * kTicks}},
                   "C4/4 D4/4~ D4/8 E4/8 F4/4"},
        RhythmCase{"HalfOnBeatTwoOf4_4IsSplit", {{60, kTicks, 2 * kTicks}}, "r/4 C4/4~ C4/4 r/4"},
        // A rest is not dotted in simple time: beats 1 and 2 show apart from beat 3.
        RhythmCase{"RestsShowTheBeats", {{60, 3 * kTicks}}, "r/2 r/4 C4/4"},
        RhythmCase{"DottedHalfFromTheStart", {{60, 0, 3 * kTicks}}, "C4/2. r/4"},
        RhythmCase{"HalfOnBeatTwoOf3_4", {{60, kTicks, 2 * kTicks}}, "r/4 C4/2", 3, 4},
        RhythmCase{
            "TiedOverTheBarLine",
            {{60, 0, 3 * kTicks}, {62, 3 * kTicks, 3 * kTicks}, {64, 6 * kTicks, 2 * kTicks}},
            "C4/2. D4/4~ | D4/2 E4/2"},
        RhythmCase{
            "HeldOverTwoBars", {{60, 2 * kTicks, 8 * kTicks}}, "r/2 C4/2~ | C4/1~ | C4/2 r/2"},
        RhythmCase{"Rests",
                   {{60, 0}, {62, 2 * kTicks, kTicks}, {64, 9 * kTicks, k8}},
                   "C4/4 r/4 D4/4 r/4 | r/1 | r/4 E4/8 r/8 r/2"},
        RhythmCase{"SixEight",
                   {{60, 0, 3 * k8}, {62, 3 * k8, k8}, {64, 4 * k8, k8}, {65, 5 * k8, k8}},
                   "C4/4. D4/8 E4/8 F4/8",
                   6,
                   8},
        RhythmCase{
            "ChordToTheNextStart",
            {{60, 0, 2 * kTicks}, {64, 0, kTicks}, {67, 0, kTicks}, {72, kTicks, 3 * kTicks}},
            "C4+E4+G4/4 C5/4~ C5/2"}),
    [](const testing::TestParamInfo<RhythmCase>& param) { return std::string(param.param.name); });

// Each hand on its staff; a part no hand plays is left out.
TEST(GridSetting, HandsGoToTheirStaves) {
  const WrittenPiece written = SetOnGrid(PieceOf({{72, 0, 4 * kTicks, Hand::kRight},
                                                  {48, 0, 2 * kTicks, Hand::kLeft},
                                                  {43, 2 * kTicks, 2 * kTicks, Hand::kLeft},
                                                  {84, kTicks, kTicks, Hand::kOther}}));
  EXPECT_EQ(StaffText(written.staves[0]), "C5/1");
  EXPECT_EQ(StaffText(written.staves[1]), "C3/2 G2/2");
}

// What a staff view needs besides the values: where each event starts, how long it is, and
// where the bar is in the piece's ticks.
TEST(GridSetting, EventsKnowTheirPlaceInTheBar) {
  const WrittenPiece written =
      SetOnGrid(PieceOf({{60, 0, 3 * k8}, {62, 3 * k8, k8}, {64, 4 * kTicks, 2 * kTicks}}, 3, 4));
  const auto& bars = written.staves[0].bars;
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[1].startTick, 3 * kTicks);
  EXPECT_EQ(bars[1].beats, 3);
  int expected = 0;
  for (const WrittenEvent& e : bars[0].events) {
    EXPECT_EQ(e.start, expected);
    EXPECT_EQ(e.length, UnitsOf(e.duration));
    expected += e.length;
  }
  EXPECT_EQ(expected, 3 * kUnitsPerQuarter);
  EXPECT_EQ(StaffText(written.staves[0]), "C4/4. D4/8 r/4 | r/4 E4/2");
}

// Any time a MIDI file may give: the same run of notes, of every length from a 32nd, fills every
// bar with values as long as they say, tied where they go on.
TEST(GridSetting, EveryTimeFillsItsBars) {
  std::vector<NoteAt> notes;
  std::int64_t at = k32;
  for (int i = 0; i < 40; ++i) {
    const std::int64_t length = k32 * (1 + (i * 7) % 23);
    notes.push_back({60 + i % 12, at, length, i % 3 == 0 ? Hand::kLeft : Hand::kRight});
    at += length + (i % 4 == 0 ? k16 : 0);
  }
  for (const auto& [beats, beatType] : std::vector<std::pair<int, int>>{
           {4, 4}, {3, 4}, {2, 2}, {6, 8}, {7, 8}, {5, 4}, {12, 8}, {3, 16}, {5, 32}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(beats) + "/" + std::to_string(beatType));
    const WrittenPiece written = SetOnGrid(PieceOf(notes, beats, beatType));
    EXPECT_EQ(WrittenFault(written), "");
    EXPECT_FALSE(written.staves[0].bars.empty());
  }
}

// A piece of one very short note still gets a bar with a grid.
TEST(GridSetting, AShortPieceGetsItsBar) {
  songs::Piece piece = PieceOf({{60, 0, 1}});
  piece.endTick = 1;
  const WrittenPiece written = SetOnGrid(piece);
  EXPECT_EQ(written.staves[0].bars.size(), 1u);
}

// The MIDI files the fuzz target starts from, among them those it found faults with: a time
// signature inside a bar, a closing bar written short through a quarter of triplets, a pickup
// longer than the closing bar.
TEST(GridSetting, TheFuzzSeedsSetWithoutFault) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUELLWYN_NOTATION_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const songs::PieceOrError read = songs::ReadMidiFile(bytes);
    ASSERT_TRUE(std::holds_alternative<songs::Piece>(read));
    EXPECT_EQ(WrittenFault(SetOnGrid(std::get<songs::Piece>(read))), "");
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace quellwyn::notation
