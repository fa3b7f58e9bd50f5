// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/judging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace quellwyn::songs {
namespace {

using V = NoteVerdict;
constexpr double kAtTheEnd = std::numeric_limits<double>::infinity();

const char* Name(NoteVerdict v) {
  switch (v) {
    case V::kPending:
      return "pending";
    case V::kOnTime:
      return "on time";
    case V::kEarly:
      return "early";
    case V::kLate:
      return "late";
    case V::kMissed:
      return "missed";
  }
  return "?";
}

std::string Names(const std::vector<NoteVerdict>& verdicts) {
  std::string text;
  for (NoteVerdict v : verdicts) text += std::string(text.empty() ? "" : ", ") + Name(v);
  return text;
}

// The default windows: 准时 within 0.100 s, 偏早/偏晚 within 0.250 s, at 100 %.
TEST(Judge, EachPressAgainstTheNearestFreeNoteOfItsKey) {
  struct Case {
    const char* name;
    std::vector<TargetNote> targets;
    std::vector<LearnerPress> presses;
    std::vector<NoteVerdict> notes;
    std::vector<bool> wrong;
  } cases[] = {
      {"on the note", {{40, 1.0}}, {{40, 1.0}}, {V::kOnTime}, {false}},
      {"on time at the early edge", {{40, 1.0}}, {{40, 0.9}}, {V::kOnTime}, {false}},
      {"on time at the late edge", {{40, 1.0}}, {{40, 1.1}}, {V::kOnTime}, {false}},
      {"early just past the on-time edge", {{40, 1.0}}, {{40, 0.899}}, {V::kEarly}, {false}},
      {"late just past the on-time edge", {{40, 1.0}}, {{40, 1.101}}, {V::kLate}, {false}},
      {"early at the near window's edge", {{40, 1.0}}, {{40, 0.75}}, {V::kEarly}, {false}},
      {"late at the near window's edge", {{40, 1.0}}, {{40, 1.25}}, {V::kLate}, {false}},
      {"too early: missed, and the press wrong", {{40, 1.0}}, {{40, 0.749}}, {V::kMissed}, {true}},
      {"too late: missed, and the press wrong", {{40, 1.0}}, {{40, 1.251}}, {V::kMissed}, {true}},
      {"nothing played", {{40, 1.0}}, {}, {V::kMissed}, {}},
      {"the wrong key", {{40, 1.0}}, {{41, 1.0}}, {V::kMissed}, {true}},
      {"a key struck twice for one note",
       {{40, 1.0}},
       {{40, 1.0}, {40, 1.05}},
       {V::kOnTime},
       {false, true}},
      {"a key struck for each of two notes",
       {{40, 1.0}, {40, 1.5}},
       {{40, 1.02}, {40, 1.45}},
       {V::kOnTime, V::kOnTime},
       {false, false}},
      {"the nearer of two notes",
       {{40, 1.0}, {40, 1.2}},
       {{40, 1.15}},
       {V::kMissed, V::kOnTime},
       {false}},
      {"halfway between two notes: the earlier",
       {{40, 1.0}, {40, 1.5}},
       {{40, 1.25}},
       {V::kLate, V::kMissed},
       {false}},
      {"a note taken is not taken again",
       {{40, 1.0}, {40, 1.3}},
       {{40, 1.0}, {40, 1.05}},
       {V::kOnTime, V::kEarly},
       {false, false}},
      {"a chord in any order",
       {{40, 1.0}, {44, 1.0}, {47, 1.0}},
       {{47, 0.98}, {40, 1.02}, {44, 1.15}},
       {V::kOnTime, V::kLate, V::kOnTime},
       {false, false, false}},
      {"a chord with a key left out and one too many",
       {{40, 1.0}, {44, 1.0}, {47, 1.0}},
       {{40, 1.0}, {45, 1.0}, {47, 1.0}},
       {V::kOnTime, V::kMissed, V::kOnTime},
       {false, true, false}},
      {"presses listed out of order",
       {{40, 1.0}, {40, 2.0}},
       {{40, 2.05}, {40, 0.95}},
       {V::kOnTime, V::kOnTime},
       {false, false}},
  };
  for (const Case& c : cases) {
    const Judgement j = Judge(c.targets, c.presses, 1.0);
    EXPECT_EQ(Names(j.notes), Names(c.notes)) << c.name;
    EXPECT_EQ(j.wrong, c.wrong) << c.name;
  }
}

TEST(Judge, TheWindowsAreRealTimeSoTheyScaleWithTheTempoInPieceSeconds) {
  // At 50 % a piece second lasts two real ones: 0.06 piece seconds off is 120 ms as heard, late
  // there but on time at 100 %. At 200 % the windows cover twice the piece's seconds.
  struct Case {
    double factor;
    double press;
    NoteVerdict verdict;
    bool wrong;
  } cases[] = {
      {1.0, 1.06, V::kOnTime, false}, {0.5, 1.06, V::kLate, false},
      {0.5, 1.05, V::kOnTime, false},  // 100 ms as heard: the edge
      {0.5, 0.875, V::kEarly, false},  // 250 ms early as heard: the near window's edge
      {1.0, 1.2, V::kLate, false},    {0.5, 1.2, V::kMissed, true},
      {2.0, 1.2, V::kOnTime, false},  {2.0, 1.5, V::kLate, false},
      {2.0, 1.501, V::kMissed, true}, {0.25, 1.03, V::kLate, false},
  };
  const std::vector<TargetNote> target = {{40, 1.0}};
  for (const Case& c : cases) {
    const LearnerPress press{40, c.press};
    const Judgement j = Judge(target, std::span(&press, 1), c.factor);
    EXPECT_EQ(Names(j.notes), Name(c.verdict)) << c.factor << " " << c.press;
    EXPECT_EQ(j.wrong.front(), c.wrong) << c.factor << " " << c.press;
  }
}

TEST(Judge, ANoteIsPendingUntilItsWindowHasClosed) {
  const std::vector<TargetNote> targets = {{40, 1.0}, {44, 1.0}, {40, 3.0}};
  const std::vector<LearnerPress> presses = {{44, 0.9}, {50, 1.0}};
  struct Case {
    double now;
    std::vector<NoteVerdict> notes;
  } cases[] = {
      {0.95, {V::kPending, V::kOnTime, V::kPending}},  // a note played is judged at once
      {1.2, {V::kPending, V::kOnTime, V::kPending}},   // the window is open until 1.25
      {1.25, {V::kPending, V::kOnTime, V::kPending}}, {1.26, {V::kMissed, V::kOnTime, V::kPending}},
      {3.3, {V::kMissed, V::kOnTime, V::kMissed}},
  };
  for (const Case& c : cases) {
    const Judgement j = Judge(targets, presses, 1.0, c.now);
    EXPECT_EQ(Names(j.notes), Names(c.notes)) << c.now;
    // A key with no note in its reach is wrong as soon as it is struck.
    EXPECT_EQ(j.wrong, (std::vector<bool>{false, true})) << c.now;
  }
  // At 50 % the window closes at 1.125 piece seconds.
  EXPECT_EQ(Judge(targets, presses, 0.5, 1.12).notes[0], V::kPending);
  EXPECT_EQ(Judge(targets, presses, 0.5, 1.13).notes[0], V::kMissed);
}

// The rule as written, one press at a time over every note: the slow reference the fast judge
// must agree with.
Judgement JudgeByHand(const std::vector<TargetNote>& targets,
                      const std::vector<LearnerPress>& presses, double factor) {
  Judgement j;
  j.notes.assign(targets.size(), V::kMissed);
  j.wrong.assign(presses.size(), false);
  std::vector<std::size_t> order(presses.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return presses[a].sec < presses[b].sec; });
  std::vector<bool> taken(targets.size(), false);
  for (std::size_t p : order) {
    std::ptrdiff_t best = -1;
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const double distance = std::abs(presses[p].sec - targets[t].sec);
      if (taken[t] || targets[t].key != presses[p].key || distance > 0.25 * factor + 1e-9) continue;
      if (best < 0) {
        best = static_cast<std::ptrdiff_t>(t);
        continue;
      }
      const TargetNote& b = targets[static_cast<std::size_t>(best)];
      const double bestDistance = std::abs(presses[p].sec - b.sec);
      if (distance < bestDistance || (distance == bestDistance && targets[t].sec < b.sec))
        best = static_cast<std::ptrdiff_t>(t);
    }
    if (best < 0) {
      j.wrong[p] = true;
      continue;
    }
    const auto t = static_cast<std::size_t>(best);
    taken[t] = true;
    const double dt = presses[p].sec - targets[t].sec;
    j.notes[t] = std::abs(dt) <= 0.1 * factor + 1e-9 ? V::kOnTime : dt < 0 ? V::kEarly : V::kLate;
  }
  return j;
}

TEST(Judge, AgreesWithTheRuleTakenOnePressAtATimeOnRandomPlaying) {
  std::mt19937 random(20270104);
  for (int round = 0; round < 200; ++round) {
    // Few keys and close notes, so presses often have several notes in reach; times on a
    // millisecond grid, so ties happen.
    std::uniform_int_distribution<int> key(40, 43);
    std::uniform_int_distribution<int> ms(0, 4000);
    std::vector<TargetNote> targets(40);
    for (TargetNote& t : targets) t = {key(random), ms(random) / 1000.0};
    std::vector<LearnerPress> presses(45);
    for (LearnerPress& p : presses) p = {key(random), ms(random) / 1000.0};
    // Half the rounds in time order, as the practice window hands them over.
    if (round % 4 < 2) {
      auto bySec = [](const auto& a, const auto& b) { return a.sec < b.sec; };
      std::stable_sort(targets.begin(), targets.end(), bySec);
      std::stable_sort(presses.begin(), presses.end(), bySec);
    }
    const double factor = round % 2 == 0 ? 1.0 : 0.5;
    const Judgement fast = Judge(targets, presses, factor);
    const Judgement slow = JudgeByHand(targets, presses, factor);
    ASSERT_EQ(Names(fast.notes), Names(slow.notes)) << "round " << round;
    ASSERT_EQ(fast.wrong, slow.wrong) << "round " << round;
  }
}

TEST(Judge, LiveVerdictsAreNeverTakenBackByTheEndOfThePass) {
  // What the screen shows during a pass: each frame, the presses so far judged at the clock's
  // place. A verdict once given (and a press once wrong) must be the pass's last word.
  std::mt19937 random(7);
  for (const double factor : {1.0, 0.5}) {
    std::uniform_int_distribution<int> key(50, 52);
    std::uniform_int_distribution<int> ms(0, 3000);
    std::vector<TargetNote> targets(30);
    for (TargetNote& t : targets) t = {key(random), ms(random) / 1000.0};
    std::vector<LearnerPress> presses(35);
    for (LearnerPress& p : presses) p = {key(random), ms(random) / 1000.0};
    std::sort(presses.begin(), presses.end(),
              [](const LearnerPress& a, const LearnerPress& b) { return a.sec < b.sec; });
    const Judgement last = Judge(targets, presses, factor);
    ASSERT_NE(std::count(last.notes.begin(), last.notes.end(), V::kLate), 0)
        << "the playing holds late notes, whose window stays open past 准时";
    for (double now = -0.1; now < 3.5; now += 1.0 / 60) {
      const auto played =
          std::upper_bound(presses.begin(), presses.end(), now,
                           [](double s, const LearnerPress& p) { return s < p.sec; });
      const std::span<const LearnerPress> soFar(presses.begin(), played);
      const Judgement live = Judge(targets, soFar, factor, now);
      for (std::size_t t = 0; t < targets.size(); ++t) {
        if (live.notes[t] != V::kPending) {
          ASSERT_EQ(Name(live.notes[t]), std::string(Name(last.notes[t])))
              << factor << " at " << now << ", note " << t;
        } else {
          // Pending only while a press could still come for it.
          ASSERT_LE(now, targets[t].sec + 0.25 * factor + 1e-6) << now << " note " << t;
        }
      }
      for (std::size_t p = 0; p < soFar.size(); ++p)
        ASSERT_EQ(live.wrong[p], last.wrong[p]) << factor << " at " << now << ", press " << p;
    }
  }
}

TEST(Score, CountsEachVerdictAndTheAccuracyOfThePassAndOfEachBar) {
  const std::vector<TargetNote> targets = {{40, 0.0, 1}, {41, 0.5, 1}, {42, 1.0, 1},
                                           {43, 1.5, 1}, {44, 4.0, 3}, {45, 4.5, 3}};
  Judgement j;
  j.notes = {V::kOnTime, V::kEarly, V::kLate, V::kMissed, V::kOnTime, V::kOnTime};
  j.wrong = {false, true, false, true, false};
  const PassScore score = Score(targets, j, 3);
  EXPECT_EQ(score.notes, 6);
  EXPECT_EQ(score.onTime, 3);
  EXPECT_EQ(score.early, 1);
  EXPECT_EQ(score.late, 1);
  EXPECT_EQ(score.missed, 1);
  EXPECT_EQ(score.wrong, 2);
  // (3 + ½ + ½) ÷ 6; wrong keys cost nothing in time with the music.
  EXPECT_DOUBLE_EQ(score.accuracy(), 4.0 / 6.0);
  // Bar 1 holds one of each; bar 2 no note of the hand; bar 3 two on time.
  EXPECT_EQ(score.barAccuracy, (std::vector<double>{0.5, -1.0, 1.0}));

  // Notes still pending count as not yet earned.
  j.notes = {V::kOnTime, V::kPending, V::kPending, V::kPending, V::kPending, V::kPending};
  EXPECT_DOUBLE_EQ(Score(targets, j, 3).accuracy(), 1.0 / 6.0);

  EXPECT_EQ(Score({}, Judgement{}, 0).accuracy(), 0.0) << "a pass without notes";
}

TEST(Score, AWaitPassHasEveryNoteOnTimeAndLosesAccuracyToWrongKeys) {
  struct Case {
    int notes, wrongKeys;
    double accuracy;
  } cases[] = {{8, 0, 1.0}, {8, 2, 0.8}, {3, 9, 0.25}, {0, 3, 0.0}};
  for (const Case& c : cases) {
    const PassScore score = ScoreWaitPass(c.notes, c.wrongKeys);
    EXPECT_EQ(score.notes, c.notes);
    EXPECT_EQ(score.onTime, c.notes);
    EXPECT_EQ(score.early + score.late + score.missed, 0);
    EXPECT_EQ(score.wrong, c.wrongKeys);
    EXPECT_DOUBLE_EQ(score.accuracy(), c.accuracy) << c.notes << " " << c.wrongKeys;
  }
}

}  // namespace
}  // namespace quellwyn::songs
