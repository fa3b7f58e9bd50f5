// SPDX-License-Identifier: GPL-3.0-or-later
// The build-time generator: grid arithmetic and its refusal of malformed sources.

#include <gtest/gtest.h>

#include <sstream>

#include "source_text.h"

namespace quellwyn::accompaniment::gen {
namespace {

// Feeds the style generator small inputs and checks the ticks, notes and error messages that come
// back. CellTick is called directly for the grid arithmetic, while the other tests pass whole
// sources as text through ParseStyleSource. The expected numbers rest on a 4/4 bar of 3072 ticks,
// 768 to the quarter.
TEST(Generator, CellTicksOnStraightSwungAndTripletGrids) {
  struct Row {
    int index, cells, swing;
    std::uint32_t tick;
  };
  // Swing is the percentage of a pair of cells at which the second one starts. At 16 cells a pair
  // lasts 384 ticks, so swing 60 puts cell 1 at 230.4, rounded to 230; at 8 cells, 67 percent of
  // 768 is 514.56, rounded to 515. The 12-cell rows are triplets and ignore swing: cell 11 stays
  // at 11 * 256 = 2816.
  const Row rows[] = {
      {0, 16, 50, 0},     {1, 16, 50, 192},   {3, 16, 50, 576},          {1, 16, 60, 230},
      {2, 16, 60, 384},   {3, 16, 60, 614},   {1, 8, 67, 515},           {1, 12, 67, 256},
      {11, 12, 60, 2816}, {31, 32, 50, 2976}, {5, 32, 75, 4 * 96 + 144},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CellTick(r.index, r.cells, r.swing), r.tick)
        << r.index << " of " << r.cells << " at swing " << r.swing;
  }
}

TEST(Generator, RowsBecomeNotesSortedByTickWithTheirVelocities) {
  // Eight cells a bar make each cell 384 ticks. The snare row comes first on purpose: its first
  // hit is at tick 1536, so the kick at tick 0 leads the notes only if they are sorted.
  std::istringstream in(R"(
style "S"
guid 00000000-0000-0000-0000-000000000001
band "Standard" 128 0
pattern "P" groove 1 100 swing 50
  snare 38 ....X... | ..g.....
  kick  36 X....... | F.......
end
)");
  const StyleSpec style = ParseStyleSource(in, "s");
  ASSERT_EQ(style.patterns.size(), 1u);
  const PatternSpec& p = style.patterns[0];
  EXPECT_EQ(p.bars, 2);
  ASSERT_EQ(p.notes.size(), 4u);
  EXPECT_EQ(p.notes[0].tick, 0u);
  EXPECT_EQ(p.notes[0].key, 36);
  EXPECT_EQ(p.notes[1].tick, 4u * 384);
  EXPECT_EQ(p.notes[1].velocity, 112);
  EXPECT_EQ(p.notes[2].tick, 3072u);
  EXPECT_EQ(p.notes[2].velocity, 127);
  EXPECT_EQ(p.notes[3].tick, 3072u + 2 * 384);
  EXPECT_EQ(p.notes[3].velocity, 40);
}

TEST(Generator, MalformedSourcesAreRefusedWithTheirLine) {
  struct Bad {
    const char* text;
    const char* says;
  };
  const Bad cases[] = {
      {"style \"S\"\nband \"B\" 128 0\npattern \"P\" groove 1 9 swing 50\n  k 36 X... | X...\n"
       "  s 38 X...\nend\n",
       ":5:"},
      {"style \"S\"\nband \"B\" 128 0\npattern \"P\" groove 1 9 swing 50\n  k 36 X..Q\nend\n",
       "unknown cell"},
      {"style \"S\"\nband \"B\" 128 0\npattern \"P\" groove 1 9 swing 50\n  k 36 X....\nend\n",
       "does not divide"},
      {"style \"S\"\nband \"B\" 128 0\npattern \"P\" groove 1 9 swing 50\n  k 36 X...\n",
       "has no end"},
      {"style \"S\"\nband \"B\" 128 0\npattern \"P\" groove 9 1 swing 50\n", "outside"},
      {"style \"S\"\ntime 3/4\n", "4/4"},
      {"style \"S\"\nguid 1234\n", "32 hexadecimal"},
      {"style \"S\nband\n", "unclosed"},
  };
  for (const Bad& bad : cases) {
    std::istringstream in(bad.text);
    try {
      ParseStyleSource(in, "src");
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << bad.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace quellwyn::accompaniment::gen
