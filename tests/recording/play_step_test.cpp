// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/play_step.h"

#include <gtest/gtest.h>

#include "player_sim.h"

namespace quellwyn::recording {
namespace {

using testing::Play;
using testing::Playback;

TEST(Playback, ThreeThirtyNineOneThirtyNinePlaysOnTicksThreeAndFourThenEnds) {
  const Playback p = Play("3-39-1-39-END", 100);
  ASSERT_EQ(p.notes.size(), 2u);
  EXPECT_EQ(p.notes[0].tick, 3);
  EXPECT_EQ(p.notes[0].note, 39);
  EXPECT_EQ(p.notes[1].tick, 4);
  EXPECT_EQ(p.notes[1].note, 39);
  EXPECT_EQ(p.endTick, 5);
}

TEST(Playback, EndAloneEndsOnTheFirstTick) {
  const Playback p = Play("END", 100);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_EQ(p.endTick, 1);
}

TEST(Playback, NotesKeepTheirCountsAndEntryText) {
  const Playback p = Play("7-39-25-41-12-43-1-039-END", 1000);
  ASSERT_EQ(p.notes.size(), 4u);
  const long long ticks[] = {7, 32, 44, 45};
  const int notes[] = {39, 41, 43, 39};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.notes[i].tick, ticks[i]);
    EXPECT_EQ(p.notes[i].note, notes[i]);
  }
  EXPECT_EQ(p.notes[3].noteText, "039");  // StudyText gets the entry unchanged
  EXPECT_EQ(p.endTick, 46);
}

// Everything from the first count entry starting with "E" on is ignored.
struct EndCase {
  const char* text;
  size_t notes;
  long long endTick;
};

TEST(Playback, AnythingAfterTheEndEntryIsIgnored) {
  const EndCase cases[] = {
      {"2-5-END\r\n", 1, 3}, {"2-5-END-4-6-END", 1, 3}, {"2-5-ENDxyz-1-7-", 1, 3},
      {"2-5-E", 1, 3},       {"Exyz-1-2-", 0, 1},       {"2-5-E-1-7-", 1, 3},
  };
  for (const EndCase& c : cases) {
    const Playback p = Play(c.text, 100);
    EXPECT_EQ(p.notes.size(), c.notes) << c.text;
    EXPECT_EQ(p.endTick, c.endTick) << c.text;
  }
}

// Damaged lists end playback when they run out or when the due note names no key.
struct DamagedCase {
  const char* text;
  size_t notes;       // notes played before the damage
  long long endTick;  // the tick that ends playback
};

TEST(Playback, DamagedListsEndCleanly) {
  const DamagedCase cases[] = {
      {"", 0, 1},           // empty file: one empty count entry, then nothing
      {"\x18", 0, 1},       // a file holding only its unscrambled line break
      {"3-39-", 1, 4},      // runs out after a record
      {"3-39", 1, 4},       // runs out after a note
      {"3-39-2", 1, 4},     // count without its note
      {"3-39-2-", 1, 5},    // empty note entry, found when due
      {"3-x-END", 0, 3},    // note not a number
      {"3-3.5-END", 0, 3},  // note not a whole number
      {"3- 39-END", 0, 3},  // note with a blank
      {"3-88-END", 0, 3},   // one past the highest key
      {"3-1000000000000-END", 0, 3},
      {"3--5-END", 0, 3},  // a negative note splits into an empty note entry
      {"1-0-1-87-1-88-END", 2, 3},
  };
  for (const DamagedCase& c : cases) {
    const Playback p = Play(c.text, 100);
    EXPECT_EQ(p.notes.size(), c.notes) << c.text;
    EXPECT_EQ(p.endTick, c.endTick) << c.text;
    for (const auto& n : p.notes) {
      EXPECT_GE(n.note, 0) << c.text;
      EXPECT_LE(n.note, 87) << c.text;
    }
  }
}

TEST(Playback, ZeroOrNonNumericCountIsNeverReached) {
  for (const char* text : {"0-39-END", "x-39-END", "-39-END", "2-5-0-7-END"}) {
    const Playback p = Play(text, 20000);
    EXPECT_EQ(p.endTick, -1) << text;
    EXPECT_LE(p.notes.size(), 1u) << text;
  }
}

TEST(PlayStepAt, NeverReadsOutsideTheList) {
  const QStringList list = {"3", "39", "4"};
  for (qsizetype pos : {qsizetype(-1), qsizetype(2), qsizetype(3), qsizetype(1000)}) {
    EXPECT_EQ(PlayStepAt(list, pos, 3).kind, PlayStep::Kind::kEnd) << pos;
  }
  EXPECT_EQ(PlayStepAt({}, 0, 1).kind, PlayStep::Kind::kEnd);
}

TEST(PlayStepAt, WaitsUntilTheCountIsReachedExactly) {
  const QStringList list = {"5", "40", "END"};
  for (qint64 tick : {1, 4, 6, 100}) {
    EXPECT_EQ(PlayStepAt(list, 0, tick).kind, PlayStep::Kind::kWait) << tick;
  }
  const PlayStep due = PlayStepAt(list, 0, 5);
  EXPECT_EQ(due.kind, PlayStep::Kind::kDue);
  EXPECT_EQ(due.note, 40);
  // A count of 30001 left by a timed-out recorder is reached only by counting from 0 again.
  EXPECT_EQ(PlayStepAt(list, 0, 30002).kind, PlayStep::Kind::kWait);
}

}  // namespace
}  // namespace quellwyn::recording
