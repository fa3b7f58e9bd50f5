// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/piece.h"

#include <gtest/gtest.h>

namespace quellwyn::songs {
namespace {

// At 480 ticks to the quarter, a 4/4 bar is 1920 ticks and a 6/8 bar 6 * 480 * 4 / 8 = 1440.
Piece PieceOf(std::vector<TimeSignature> times, std::vector<TempoChange> tempos, std::int64_t end) {
  Piece piece;
  piece.ticksPerQuarter = 480;
  piece.times = std::move(times);
  piece.tempos = std::move(tempos);
  piece.endTick = end;
  return piece;
}

// Each expected list closes with the end tick, so two bars give three entries. A signature at 480
// cuts the first bar short; its 3/4 bar then ends at 480 + 1440 = 1920.
TEST(BarStarts, FollowTheTimeSignatures) {
  struct Case {
    const char* name;
    Piece piece;
    std::vector<std::int64_t> starts;
  } cases[] = {
      {"4/4 two bars", PieceOf({{0, 4, 4}}, {}, 3840), {0, 1920, 3840}},
      {"3/4 then 2/4", PieceOf({{0, 3, 4}, {2880, 2, 4}}, {}, 4800), {0, 1440, 2880, 3840, 4800}},
      {"6/8", PieceOf({{0, 6, 8}}, {}, 2880), {0, 1440, 2880}},
      {"no signature is 4/4", PieceOf({}, {}, 1920), {0, 1920}},
      {"a change inside a bar starts a bar", PieceOf({{0, 4, 4}, {480, 3, 4}}, {}, 1920),
       {0, 480, 1920}},
  };
  for (const Case& c : cases) EXPECT_EQ(BarStarts(c.piece), c.starts) << c.name;
}

TEST(TempoMap, CountsSecondsThroughTempoChanges) {
  // A quarter at 120, then at 60 from the second bar.
  const Piece piece = PieceOf({}, {{0, 500000}, {1920, 1000000}}, 3840);
  const TempoMap map(piece);
  EXPECT_DOUBLE_EQ(map.SecondsAt(0), 0.0);
  EXPECT_DOUBLE_EQ(map.SecondsAt(480), 0.5);
  EXPECT_DOUBLE_EQ(map.SecondsAt(1920), 2.0);
  // Four quarters at 0.5 s, then one at 1 s: 2.0 + 1.0.
  EXPECT_DOUBLE_EQ(map.SecondsAt(2400), 3.0);
  EXPECT_DOUBLE_EQ(map.TickAt(3.0), 2400.0);
  // Before tick 0 the first tempo extends backwards: -0.5 s is one quarter, 480 ticks.
  EXPECT_DOUBLE_EQ(map.TickAt(-0.5), -480.0);
  EXPECT_DOUBLE_EQ(map.QuartersPerMinuteAt(0), 120.0);
  // Tick 2000 lies past the change at 1920: 60,000,000 / 1,000,000 = 60.
  EXPECT_DOUBLE_EQ(map.QuartersPerMinuteAt(2000), 60.0);
}

}  // namespace
}  // namespace quellwyn::songs
