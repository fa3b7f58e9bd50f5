// SPDX-License-Identifier: GPL-3.0-or-later
// What the practice clock plays, and when, with the audio thread's blocks driven by hand.
#include "songs/practice_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "clock_rig.h"

namespace quellwyn::songs::testing {
namespace {

// Four bars of one second. The right hand at 1, 2 and 3 s; the left hand with it at 1 s and
// between at 2.5 s; a hi-hat of no hand at 1.5133 s, off the grid of blocks.
constexpr int kRight1 = 39, kLeft1 = 27, kHat = 21, kRight2 = 41, kLeft2 = 29, kRight3 = 43;
constexpr double kFirstSec = 1.0;

std::shared_ptr<const PracticeTimeline> FourBars() {
  return TimelineOf(
      {
          NoteAt(kLeft1, 1.0, 2.0, Hand::kLeft),
          NoteAt(kRight1, 1.0, 1.5, Hand::kRight),
          NoteAt(kHat, 1.5133, 1.6, Hand::kOther, 9),
          NoteAt(kRight2, 2.0, 2.5, Hand::kRight),
          NoteAt(kLeft2, 2.5, 3.0, Hand::kLeft),
          NoteAt(kRight3, 3.0, 3.5, Hand::kRight),
      },
      {0, 1, 2, 3, 4});
}

// The frame a piece time sounds at, played from the start at `factor`: the lead-in is 2 s.
double FrameOf(double sec, double factor) {
  return (kLeadInSec + (sec - kFirstSec) / factor) * kRate;
}

TEST(PracticeClock, PlaysTheProgramsNotesOnTheirBlockForEachModeHandsAndTempo) {
  struct Case {
    const char* name;
    PracticeMode mode;
    Hands hands;
    double factor;
    bool tempoBeforeLoad;
    std::vector<int> played;  // the keys the program plays
  };
  const std::vector<int> all = {kLeft1, kRight1, kHat, kRight2, kLeft2, kRight3};
  const Case cases[] = {
      {"欣赏 plays every note", PracticeMode::kListen, Hands::kBoth, 1.0, false, all},
      {"欣赏 with one hand chosen still plays all", PracticeMode::kListen, Hands::kRight, 1.0,
       false, all},
      {"欣赏 at half tempo", PracticeMode::kListen, Hands::kBoth, 0.5, false, all},
      {"欣赏 at half tempo set before the piece", PracticeMode::kListen, Hands::kBoth, 0.5, true,
       all},
      {"欣赏 at double tempo", PracticeMode::kListen, Hands::kBoth, 2.0, false, all},
      {"跟弹 right: the left hand and the hi-hat",
       PracticeMode::kFollow,
       Hands::kRight,
       1.0,
       false,
       {kLeft1, kHat, kLeft2}},
      {"跟弹 left: the right hand and the hi-hat",
       PracticeMode::kFollow,
       Hands::kLeft,
       1.0,
       false,
       {kRight1, kHat, kRight2, kRight3}},
      {"跟弹 both: the hi-hat alone", PracticeMode::kFollow, Hands::kBoth, 1.0, false, {kHat}},
      {"跟弹 right at half tempo",
       PracticeMode::kFollow,
       Hands::kRight,
       0.5,
       false,
       {kLeft1, kHat, kLeft2}},
  };
  const auto timeline = FourBars();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockRig rig;
    rig.clock.SetMode(c.mode, c.hands);
    if (c.tempoBeforeLoad) rig.clock.SetTempo(c.factor);
    rig.clock.Load(timeline);
    if (!c.tempoBeforeLoad) rig.clock.SetTempo(c.factor);
    rig.clock.Play();
    rig.RunSeconds(FrameOf(4.0, c.factor) / kRate + 0.1);

    for (const TimedNote& n : timeline->notes) {
      SCOPED_TRACE(n.key);
      const bool plays = std::ranges::find(c.played, n.key) != c.played.end();
      const auto ons = rig.sink.Frames(n.key, true);
      if (!plays) {
        EXPECT_TRUE(ons.empty());
        continue;
      }
      ASSERT_EQ(ons.size(), 1u);
      EXPECT_EQ(ons[0], NearestBlock(FrameOf(n.startSec, c.factor)));
      const auto offs = rig.sink.Frames(n.key, false);
      ASSERT_EQ(offs.size(), 1u);
      EXPECT_EQ(offs[0], NearestBlock(FrameOf(n.endSec, c.factor)));
    }
    for (const Played& p : rig.sink.played) EXPECT_EQ(p.channel, p.key == kHat ? 9 : 0);
    const auto end = rig.Now();
    EXPECT_TRUE(end.finished);
    EXPECT_FALSE(end.playing);
    EXPECT_DOUBLE_EQ(end.sec, 4.0);
  }
}

// From the start, the first note sounds 2 s after 播放 whatever the tempo, also when the tempo
// changes within the lead-in; the place starts at the first note less 2 s at that tempo.
TEST(PracticeClock, TheLeadInIsTwoSecondsOfRealTime) {
  struct Case {
    double factor;
    double changedAfterOneSecondTo;  // 0: no change
  };
  for (const Case c : {Case{1.0, 0}, Case{0.5, 0}, Case{1.0, 0.5}, Case{0.5, 2.0}}) {
    SCOPED_TRACE(::testing::Message() << c.factor << " then " << c.changedAfterOneSecondTo);
    ClockRig rig;
    rig.clock.Load(FourBars());
    rig.clock.SetTempo(c.factor);
    rig.RunFrames(kBlock);
    const auto before = rig.Now();
    EXPECT_DOUBLE_EQ(before.sec, kFirstSec - kLeadInSec * c.factor);
    EXPECT_FALSE(before.playing);
    EXPECT_DOUBLE_EQ(before.factor, c.factor);
    EXPECT_TRUE(rig.sink.played.empty());

    rig.clock.Play();
    const std::int64_t playFrame = rig.frame;
    if (c.changedAfterOneSecondTo > 0) {
      rig.RunSeconds(1.0);
      rig.clock.SetTempo(c.changedAfterOneSecondTo);
    }
    rig.RunSeconds(3.0);
    const auto ons = rig.sink.Frames(kRight1, true);
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0] - playFrame, 2 * kRate);
  }
}

// 等待 for the right hand: the place stops at each right-hand chord until it is released, the
// left hand's note at the same time waits with it; a chord released before the place gets
// there is passed without stopping.
TEST(PracticeClock, WaitModeStopsBeforeTheLearnersChordUntilItIsReleased) {
  const auto timeline = FourBars();
  const auto chords = WaitChords(*timeline, Hands::kRight);
  ASSERT_EQ(chords.size(), 3u);
  ClockRig rig;
  rig.clock.SetMode(PracticeMode::kWait, Hands::kRight);
  rig.clock.Load(timeline);
  rig.clock.Play();
  rig.RunSeconds(3.0);  // a second past the first chord's time
  auto at = rig.Now();
  EXPECT_EQ(at.waitingFor, 0);
  EXPECT_FALSE(at.running);
  EXPECT_TRUE(at.playing);
  EXPECT_DOUBLE_EQ(at.sec, chords[0].sec);
  EXPECT_DOUBLE_EQ(rig.clock.Now(ClockRig::NsAt(rig.frame) + 500'000'000).sec, chords[0].sec)
      << "a waiting place is not carried forward";
  EXPECT_TRUE(rig.sink.played.empty()) << "the left hand waits too";

  rig.clock.ReleaseWait(0);
  const std::int64_t released = rig.frame;
  rig.RunFrames(kBlock);
  EXPECT_EQ(rig.sink.Frames(kLeft1, true), std::vector<std::int64_t>{released});
  EXPECT_TRUE(rig.sink.Frames(kRight1, true).empty()) << "the learner's own note";
  at = rig.Now();
  EXPECT_TRUE(at.running);
  EXPECT_EQ(at.waitingFor, -1);

  // Released early: the place runs through 2 s, and the left hand plays at 2.5 s on time.
  rig.clock.ReleaseWait(1);
  rig.RunSeconds(2.5);
  EXPECT_EQ(rig.sink.Frames(kHat, true),
            std::vector<std::int64_t>{BlockAfter(released, 1.5133 - 1.0)});
  EXPECT_EQ(rig.sink.Frames(kLeft2, true), std::vector<std::int64_t>{BlockAfter(released, 1.5)});
  at = rig.Now();
  EXPECT_EQ(at.waitingFor, 2);
  EXPECT_DOUBLE_EQ(at.sec, 3.0);
}

// A chord released in one pass of a loop is waited for again in the next; so after a seek.
TEST(PracticeClock, ReleasesBelongToTheirPass) {
  const auto timeline = FourBars();
  ClockRig rig;
  rig.clock.SetMode(PracticeMode::kWait, Hands::kLeft);
  rig.clock.Load(timeline);
  rig.clock.SetLoop(std::pair{2, 3});  // 1 s to 3 s; the left hand's chords at 1 and 2.5 s
  rig.clock.StartOver();
  rig.clock.ReleaseWait(0);
  rig.clock.ReleaseWait(1);
  rig.clock.Play();
  rig.RunSeconds(4.1);  // the lead-in, the loop's two seconds, and into the second pass
  auto at = rig.Now();
  EXPECT_EQ(at.pass, 1);
  EXPECT_EQ(at.waitingFor, 0) << "waits again in the second pass";

  rig.clock.ReleaseWait(0);
  rig.clock.ReleaseWait(1);
  rig.clock.SeekToBar(2);
  rig.RunSeconds(3.0);
  at = rig.Now();
  EXPECT_EQ(at.pass, 0);
  EXPECT_EQ(at.waitingFor, 0) << "a seek starts afresh";
}

TEST(PracticeClock, ALoopRepeatsItsBarsAndCountsThePasses) {
  ClockRig rig;
  rig.clock.Load(FourBars());
  rig.clock.SetLoop(std::pair{2, 3});
  rig.clock.StartOver();
  rig.clock.Play();
  rig.RunSeconds(kLeadInSec + 3 * 2.0 + 0.5);
  // Bar 2 starts at 1 s: the lead-in, then a pass every two seconds, no lead-in between.
  EXPECT_EQ(rig.sink.Frames(kRight1, true),
            (std::vector<std::int64_t>{2 * kRate, 4 * kRate, 6 * kRate, 8 * kRate}));
  EXPECT_EQ(rig.sink.Frames(kLeft2, true),
            (std::vector<std::int64_t>{7 * kRate / 2, 11 * kRate / 2, 15 * kRate / 2}));
  EXPECT_TRUE(rig.sink.Frames(kRight3, true).empty()) << "bar 4 is outside the loop";
  auto at = rig.Now();
  EXPECT_EQ(at.pass, 3);
  EXPECT_TRUE(at.playing);
  EXPECT_FALSE(at.finished);
  EXPECT_NEAR(at.sec, 1.5, 1.0 / kRate * kBlock);

  // At 1.7, a pass takes 882.35 blocks: each jump lands inside a block, and the loop's first
  // note still sounds on the block start nearest its time.
  ClockRig fast;
  fast.clock.Load(FourBars());
  fast.clock.SetLoop(std::pair{2, 3});
  fast.clock.SetTempo(1.7);
  fast.clock.StartOver();
  fast.clock.Play();
  fast.RunSeconds(kLeadInSec + 4 * 2.0 / 1.7 + 0.1);
  std::vector<std::int64_t> passes;
  for (int p = 0; p < 5; ++p) passes.push_back(NearestBlock((kLeadInSec + p * 2.0 / 1.7) * kRate));
  EXPECT_EQ(fast.sink.Frames(kRight1, true), passes);

  // Without the loop it plays on to the end and stops there.
  rig.clock.SetLoop(std::nullopt);
  rig.RunSeconds(3.0);
  at = rig.Now();
  EXPECT_TRUE(at.finished);
  EXPECT_FALSE(at.playing);
  EXPECT_EQ(rig.sink.Frames(kRight3, true).size(), 1u);
  EXPECT_TRUE(rig.sink.Sounding().empty());
}

TEST(PracticeClock, ATempoChangeKeepsThePlaceAndASeekMovesItToTheLeadInBeforeTheBar) {
  ClockRig rig;
  rig.clock.Load(FourBars());
  rig.clock.Play();
  rig.RunSeconds(kLeadInSec + 0.8);  // the place at 1.8 s
  rig.clock.SetTempo(0.5);
  const std::int64_t changed = rig.frame;
  rig.RunFrames(kBlock);
  auto at = rig.Now();
  EXPECT_NEAR(at.sec, 1.8, 1.0 / kRate * kBlock);
  EXPECT_DOUBLE_EQ(at.factor, 0.5);
  rig.RunSeconds(1.0);
  // 0.2 s of the piece at half tempo is 0.4 s.
  EXPECT_EQ(rig.sink.Frames(kRight2, true), std::vector<std::int64_t>{BlockAfter(changed, 0.4)});

  // Playing at 2.3 s: to the lead-in before bar 2, still playing; what sounded stops.
  ASSERT_FALSE(rig.sink.Sounding().empty());
  rig.clock.SeekToBar(2);
  const std::int64_t sought = rig.frame;
  rig.RunFrames(kBlock);
  EXPECT_TRUE(rig.sink.Sounding().empty());
  at = rig.Now();
  EXPECT_TRUE(at.playing);
  EXPECT_NEAR(at.sec, 1.0 - kLeadInSec * 0.5, 1.0 / kRate * kBlock);
  rig.RunSeconds(2.5);
  EXPECT_EQ(rig.sink.Frames(kRight1, true).back(), sought + 2 * kRate);

  // Paused, a seek moves the place and stays paused.
  rig.clock.Pause();
  rig.clock.SeekToBar(4);
  rig.RunSeconds(1.0);
  at = rig.Now();
  EXPECT_FALSE(at.playing);
  EXPECT_DOUBLE_EQ(at.sec, 3.0 - kLeadInSec * 0.5);
}

// Whatever moves the place or changes what the program plays lets go of every key it struck.
TEST(PracticeClock, WhatStopsOrMovesThePlaceSilencesWhatSounds) {
  struct Case {
    const char* name;
    void (*act)(PracticeClock&);
    bool playingAfter;
    bool keepsPlace;
  };
  const Case cases[] = {
      {"pause", [](PracticeClock& c) { c.Pause(); }, false, true},
      {"seek", [](PracticeClock& c) { c.SeekToBar(1); }, true, false},
      {"start over", [](PracticeClock& c) { c.StartOver(); }, true, false},
      {"mode", [](PracticeClock& c) { c.SetMode(PracticeMode::kFollow, Hands::kRight); }, true,
       true},
      {"hands", [](PracticeClock& c) { c.SetMode(PracticeMode::kListen, Hands::kLeft); }, true,
       true},
      {"load", [](PracticeClock& c) { c.Load(FourBars()); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockRig rig;
    rig.clock.Load(FourBars());
    rig.clock.Play();
    rig.RunSeconds(kLeadInSec + 0.3);  // 1.3 s: both hands' first notes sound
    ASSERT_EQ(rig.sink.Sounding().size(), 2u);
    const double before = rig.Now().sec;
    ASSERT_NEAR(before, 1.3, 1e-6);
    c.act(rig.clock);
    const std::int64_t acted = rig.frame;
    rig.RunFrames(kBlock);
    EXPECT_TRUE(rig.sink.Sounding().empty());
    for (int key : {kLeft1, kRight1}) EXPECT_EQ(rig.sink.Frames(key, false).back(), acted);
    EXPECT_EQ(rig.Now().playing, c.playingAfter);
    const double moved = c.playingAfter ? double(kBlock) / kRate : 0.0;
    EXPECT_EQ(std::fabs(rig.Now().sec - (before + moved)) < 1e-6, c.keepsPlace);
    if (c.keepsPlace && !c.playingAfter) {
      rig.clock.Play();
      const std::int64_t resumed = rig.frame;
      rig.RunSeconds(0.5);
      EXPECT_EQ(rig.sink.Frames(kHat, true),
                std::vector<std::int64_t>{BlockAfter(resumed, 1.5133 - before)});
    }
  }
}

// A key struck again while it sounds is let go first, and only the later note's end lets it go
// again; with more keys down than the clock keeps room for, the one that ends first goes early.
TEST(PracticeClock, AKeyStruckAgainOrOneTooManyIsLetGoFirst) {
  std::vector<TimedNote> notes = {NoteAt(kRight1, 1.0, 2.0, Hand::kRight),
                                  NoteAt(kRight1, 1.5, 2.5, Hand::kRight)};
  // 300 keys at 3 s on channels 1 to 4, each ending a little before the one before.
  for (int i = 0; i < 300; ++i)
    notes.push_back(NoteAt(i % 88, 3.0, 3.8 - i * 0.001, Hand::kOther, 1 + i / 88));
  ClockRig rig;
  rig.clock.Load(TimelineOf(notes, {0, 2, 4}));
  rig.clock.Play();
  rig.RunSeconds(kLeadInSec + 3.8);

  const double again = FrameOf(1.5, 1.0);
  EXPECT_EQ(rig.sink.Frames(kRight1, true, 0),
            (std::vector<std::int64_t>{2 * kRate, NearestBlock(again)}));
  EXPECT_EQ(rig.sink.Frames(kRight1, false, 0),
            (std::vector<std::int64_t>{NearestBlock(again), NearestBlock(FrameOf(2.5, 1.0))}))
      << "let go just before it is struck again, and the first note's end does not cut the second";

  int down = 0, most = 0;
  std::int64_t firstLetGo = -1;
  for (const Played& p : rig.sink.played) {
    if (p.channel == 0) continue;
    down += p.on ? 1 : -1;
    most = std::max(most, down);
    if (!p.on && firstLetGo < 0) {
      firstLetGo = p.frame;
      // Of the first 256 struck, the 256th ends first.
      EXPECT_EQ(p.channel, 1 + 255 / 88);
      EXPECT_EQ(p.key, 255 % 88) << "the one that ends first";
    }
  }
  EXPECT_EQ(most, 256);
  EXPECT_EQ(firstLetGo, NearestBlock(FrameOf(3.0, 1.0)));
  EXPECT_EQ(down, 0);
  EXPECT_TRUE(rig.sink.Sounding().empty());
}

TEST(PracticeClock, NowCarriesTheLastBlockForwardAndIsActiveWhilePlayingOrSounding) {
  ClockRig rig;
  EXPECT_FALSE(rig.clock.Active());
  rig.clock.Load(FourBars());
  EXPECT_TRUE(rig.clock.Active()) << "a command waits for the audio thread";
  rig.RunFrames(kBlock);
  EXPECT_FALSE(rig.clock.Active());
  rig.clock.SetTempo(0.5);
  rig.clock.Play();
  rig.RunSeconds(1.0);
  EXPECT_TRUE(rig.clock.Active());
  const auto at = rig.Now();
  EXPECT_NEAR(at.sec, 0.5, 1e-6) << "a second at half tempo from the lead-in's start at 0";
  const std::int64_t ns = ClockRig::NsAt(rig.frame);
  EXPECT_NEAR(rig.clock.Now(ns + 100'000'000).sec, at.sec + 0.05, 1e-9);
  EXPECT_NEAR(rig.clock.PieceSecondsAt(ns + 100'000'000), at.sec + 0.05, 1e-9);
  EXPECT_NEAR(rig.clock.PieceSecondsAt(ns - 100'000'000), at.sec - 0.05, 1e-9)
      << "a key played before the last block maps back on the same line";
  rig.clock.Pause();
  rig.RunFrames(kBlock);
  EXPECT_FALSE(rig.clock.Active());
  EXPECT_DOUBLE_EQ(rig.clock.Now(ns + 900'000'000).sec, rig.Now().sec) << "paused: held";
}

TEST(PracticeTimeline, SecondsBarsAndChordsOfAPiece) {
  Piece piece;
  piece.ticksPerQuarter = 480;
  piece.tempos = {{0, 500000}, {1920, 1000000}};  // 120, then 60 from bar 2
  piece.times = {{0, 4, 4}};
  piece.endTick = 3840;
  piece.programs[0] = 0;
  piece.programs[9] = 16;
  const auto note = [](int key, std::int64_t start, std::int64_t length, Hand hand) {
    PieceNote n;
    n.key = key;
    n.startTick = start;
    n.lengthTicks = length;
    n.hand = hand;
    n.channel = hand == Hand::kOther ? 9 : 0;
    return n;
  };
  // Not in order: the timeline sorts.
  piece.notes = {note(39, 0, 480, Hand::kRight),    note(43, 10, 480, Hand::kRight),
                 note(27, 0, 960, Hand::kLeft),     note(40, 1920, 480, Hand::kRight),
                 note(40, 1940, 480, Hand::kRight), note(10, 1920, 120, Hand::kOther)};
  const PracticeTimeline t = PracticeTimeline::Of(piece);
  EXPECT_EQ(t.barStartSec, (std::vector<double>{0.0, 2.0, 6.0}));
  EXPECT_EQ(t.barCount(), 2);
  EXPECT_DOUBLE_EQ(t.endSec(), 6.0);
  ASSERT_EQ(t.notes.size(), 6u);
  EXPECT_EQ(t.notes[0].key, 27) << "by start, then key";
  EXPECT_EQ(t.notes[0].index, 2);
  EXPECT_DOUBLE_EQ(t.notes[0].endSec, 1.0);
  EXPECT_EQ(t.notes[1].bar, 1);
  EXPECT_EQ(t.notes[4].key, 40);
  EXPECT_EQ(t.notes[4].bar, 2);
  EXPECT_DOUBLE_EQ(t.notes[4].startSec, 2.0);
  EXPECT_DOUBLE_EQ(t.notes[4].endSec, 3.0) << "at the second tempo";
  EXPECT_EQ(t.programs[0], 0);
  EXPECT_EQ(t.programs[9], 16);
  EXPECT_EQ(t.programs[1], -1);

  // 10 ticks at 120 are 10.4 ms: within a chord; 20 ticks at 60 are 41.7 ms: not.
  const auto right = WaitChords(t, Hands::kRight);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0].keys, (std::vector<int>{39, 43}));
  EXPECT_EQ(right[1].keys, std::vector<int>{40});
  EXPECT_DOUBLE_EQ(right[2].sec, 2.0 + 20 / 480.0);
  const auto both = WaitChords(t, Hands::kBoth);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[0].keys, (std::vector<int>{27, 39, 43}));
  EXPECT_EQ(both[0].noteIndexes, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(WaitChords(t, Hands::kLeft).size() == 1u) << "the drum is nobody's";
}

TEST(PracticeTimeline, WhoPlaysWhichHand) {
  EXPECT_TRUE(LearnerPlays(Hands::kBoth, Hand::kRight));
  EXPECT_TRUE(LearnerPlays(Hands::kBoth, Hand::kLeft));
  EXPECT_FALSE(LearnerPlays(Hands::kBoth, Hand::kOther));
  EXPECT_TRUE(LearnerPlays(Hands::kRight, Hand::kRight));
  EXPECT_FALSE(LearnerPlays(Hands::kRight, Hand::kLeft));
  EXPECT_FALSE(LearnerPlays(Hands::kLeft, Hand::kRight));
  EXPECT_TRUE(LearnerPlays(Hands::kLeft, Hand::kLeft));
}

}  // namespace
}  // namespace quellwyn::songs::testing
