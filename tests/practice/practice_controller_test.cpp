// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_controller.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "base/midi_messages.h"
#include "songs/song_log.h"

namespace quellwyn::practice {
namespace {

using songs::Hand;
using songs::Hands;
using songs::NoteVerdict;
using songs::PracticeClock;
using songs::PracticeMode;

constexpr int kSampleRate = 48000;
constexpr int kBlockFrames = 64;

// What the clock plays on the audio thread, in order.
class RecordingSink final : public audio::NoteSchedule::Sink {
 public:
  std::vector<std::uint32_t> messages;
  void Play(std::uint32_t message) noexcept override { messages.push_back(message); }
  // Whether a note-on of `key` was played.
  bool Sounded(int key) const {
    for (std::uint32_t m : messages) {
      if ((m & 0xF0) == midi::status::kNoteOn && ((m >> 16) & 0x7F) > 0 &&
          static_cast<int>((m >> 8) & 0x7F) == base::MidiNoteOfKey(key))
        return true;
    }
    return false;
  }
};

songs::TimedNote Note(int key, double start, double end, Hand hand, int bar) {
  songs::TimedNote note;
  note.key = key;
  note.startSec = start;
  note.endSec = end;
  note.hand = hand;
  note.channel = hand == Hand::kRight ? 0 : 1;
  note.bar = bar;
  return note;
}

constexpr int kLowC = 27, kC = 39, kD = 41, kE = 43, kG = 47, kF = 44;

// Two bars of two seconds: the right hand C, D, the chord E G, C, C again, F; the left hand a low
// C held through each bar.
std::shared_ptr<const songs::PracticeTimeline> TwoBars() {
  auto timeline = std::make_shared<songs::PracticeTimeline>();
  timeline->notes = {Note(kLowC, 0.0, 1.9, Hand::kLeft, 1), Note(kC, 0.0, 0.4, Hand::kRight, 1),
                     Note(kD, 0.5, 0.9, Hand::kRight, 1),   Note(kE, 1.0, 1.9, Hand::kRight, 1),
                     Note(kG, 1.0, 1.9, Hand::kRight, 1),   Note(kLowC, 2.0, 3.9, Hand::kLeft, 2),
                     Note(kC, 2.0, 2.4, Hand::kRight, 2),   Note(kC, 2.5, 2.9, Hand::kRight, 2),
                     Note(kF, 3.0, 3.9, Hand::kRight, 2)};
  for (std::size_t i = 0; i < timeline->notes.size(); ++i)
    timeline->notes[i].index = static_cast<int>(i);
  timeline->barStartSec = {0, 2, 4};
  timeline->programs.assign(16, -1);
  return timeline;
}

// The real clock, advanced by hand block by block as the audio thread would, and the controller
// looking at it every 30 ms as its timer does.
class PracticeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&controller, &PracticeController::passEnded,
                     [this](const PassResult& result) { results.push_back(result); });
    controller.Load(TwoBars(), QStringLiteral("two-bars"));
  }

  void Block() {
    clock.Advance(kBlockFrames, now, sink);
    elapsed += static_cast<double>(kBlockFrames) / kSampleRate;
    now = start + static_cast<std::int64_t>(elapsed * 1e9);
    if (now - lastPoll >= 30'000'000) {
      controller.Poll(now);
      lastPoll = now;
    }
  }
  void Run(double seconds) {
    const double until = elapsed + seconds;
    while (elapsed < until) Block();
  }
  // Runs until `done` holds, for at most `limit` seconds; false if it never did.
  bool RunUntil(const std::function<bool(const PracticeClock::Position&)>& done,
                double limit = 20) {
    // A block first: the clock takes its commands on the audio thread, at the next block.
    const double until = elapsed + limit;
    while (elapsed < until) {
      Block();
      if (done(clock.Now(now))) return true;
    }
    return false;
  }
  bool RunToPieceSec(double sec) {
    return RunUntil([sec](const PracticeClock::Position& at) { return at.sec >= sec; });
  }
  bool WaitsFor(int chord) {
    return RunUntil([chord](const PracticeClock::Position& at) { return at.waitingFor == chord; });
  }
  PracticeClock::Position Here() { return clock.Now(now); }
  songs::SongLog Log() { return songs::ReadSongLog(logPath); }

  QTemporaryDir dir;
  const QString logPath = dir.filePath(QStringLiteral("song-log.jsonl"));
  const std::int64_t start = 5'000'000'000;
  std::int64_t now = start;
  std::int64_t lastPoll = start;
  double elapsed = 0;
  PracticeClock clock{kSampleRate};
  RecordingSink sink;
  PracticeController controller{{.clock = clock, .nowNs = [this] { return now; }, .songLogPath = logPath}};
  std::vector<PassResult> results;
};

TEST_F(PracticeControllerTest, WaitStopsAtEachChordUntilItsKeysAreDown) {
  controller.SetMode(PracticeMode::kWait);
  controller.SetHands(Hands::kRight);
  controller.Play();
  ASSERT_TRUE(WaitsFor(0));
  EXPECT_NEAR(Here().sec, 0.0, 0.05);
  EXPECT_FALSE(Here().running);
  EXPECT_EQ(controller.WaitedNotes(), std::vector<int>{1}) << "the views mark the C waited for";

  // A wrong key: counted, and the clock still waits; the learner's own note is never played.
  controller.Struck(kD, now, false);
  EXPECT_EQ(controller.Marks(now)[kD], LearnerMark::kWrong);
  Run(0.5);
  EXPECT_EQ(Here().waitingFor, 0);
  EXPECT_FALSE(sink.Sounded(kC));
  EXPECT_EQ(controller.Marks(now)[kD], LearnerMark::kNone) << "a tap's light goes out";

  controller.Struck(kC, now, false);
  EXPECT_EQ(controller.verdicts()[1], songs::NoteVerdict::kOnTime) << "shown as played right";
  EXPECT_EQ(controller.verdicts()[0], songs::NoteVerdict::kPending) << "the other hand's";
  Run(0.2);
  EXPECT_TRUE(Here().running);
  EXPECT_GT(Here().sec, 0.1);
  EXPECT_TRUE(sink.Sounded(kLowC)) << "the other hand plays on";
  EXPECT_FALSE(sink.Sounded(kC));

  ASSERT_TRUE(WaitsFor(1));
  controller.Struck(kD, now, false);
  // A chord: its keys one after the other, the first still held, release it together.
  ASSERT_TRUE(WaitsFor(2));
  EXPECT_EQ(controller.WaitedNotes(), (std::vector<int>{3, 4})) << "both notes of the chord";
  controller.Struck(kE, now, true);
  Run(0.3);
  EXPECT_EQ(Here().waitingFor, 2);
  controller.Struck(kG, now, true);
  Run(0.05);
  EXPECT_NE(Here().waitingFor, 2);
  controller.Released(kE);
  controller.Released(kG);

  // A repeated note is struck again: holding the first does not play the second.
  ASSERT_TRUE(WaitsFor(3));
  controller.Struck(kC, now, true);
  ASSERT_TRUE(WaitsFor(4));
  Run(0.3);
  EXPECT_EQ(Here().waitingFor, 4);
  controller.Released(kC);
  controller.Struck(kC, now, false);
  ASSERT_TRUE(WaitsFor(5));
  controller.Struck(kF, now, false);
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.finished; }));
  Run(0.1);

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].mode, PracticeMode::kWait);
  EXPECT_EQ(results[0].wrong, 1);
  EXPECT_EQ(results[0].score.notes, 7);
  EXPECT_NEAR(results[0].score.accuracy(), 7.0 / 8.0, 1e-9);
  // The lead-in, the half second waited after the wrong key, and more than the piece's four.
  EXPECT_GT(results[0].seconds, 6.0);
  const songs::SongLog log = Log();
  ASSERT_EQ(log.passes.size(), 1u);
  EXPECT_EQ(log.passes[0].mode, PracticeMode::kWait);
  EXPECT_EQ(log.passes[0].song, QStringLiteral("two-bars"));
  EXPECT_EQ(log.passes[0].wrong, 1);
}

TEST_F(PracticeControllerTest, AKeyHeldDownBeforeItsChordCountsForIt) {
  controller.SetMode(PracticeMode::kWait);
  controller.SetHands(Hands::kRight);
  controller.Play();
  ASSERT_TRUE(WaitsFor(0));
  controller.Struck(kC, now, false);
  ASSERT_TRUE(WaitsFor(1));
  // E held down while D is still to come: wrong now, and half of the chord after it.
  controller.Struck(kE, now, true);
  controller.Struck(kD, now, false);
  ASSERT_TRUE(WaitsFor(2));
  controller.Struck(kG, now, false);
  Run(0.05);
  EXPECT_NE(Here().waitingFor, 2);
}

TEST_F(PracticeControllerTest, FollowJudgesEachNoteLiveAndScoresThePassAtItsEnd) {
  controller.SetMode(PracticeMode::kFollow);
  controller.SetHands(Hands::kRight);
  controller.Play();
  // C on time, D 0.15 s early, the chord on time, the first of the two Cs missed, the second
  // 0.15 s late, F on time, and a key that matches nothing.
  ASSERT_TRUE(RunToPieceSec(0.0));
  controller.Struck(kC, now, false);
  Run(0.05);
  EXPECT_EQ(controller.verdicts()[1], NoteVerdict::kOnTime) << "judged as it is played";
  EXPECT_EQ(controller.verdicts()[2], NoteVerdict::kPending);
  ASSERT_TRUE(RunToPieceSec(0.35));
  controller.Struck(kD, now, false);
  ASSERT_TRUE(RunToPieceSec(1.0));
  controller.Struck(kE, now, true);
  controller.Struck(kG, now, true);
  ASSERT_TRUE(RunToPieceSec(2.65));
  controller.Released(kE);
  controller.Released(kG);
  controller.Struck(kC, now, false);
  ASSERT_TRUE(RunToPieceSec(3.0));
  controller.Struck(kF, now, false);
  ASSERT_TRUE(RunToPieceSec(3.5));
  controller.Struck(kC + 24, now, false);
  EXPECT_FALSE(sink.Sounded(kC)) << "the learner's notes are the learner's to play";
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.finished; }));
  Run(0.1);

  ASSERT_EQ(results.size(), 1u);
  const songs::PassScore& score = results[0].score;
  EXPECT_EQ(score.notes, 7);
  EXPECT_EQ(score.onTime, 4);
  EXPECT_EQ(score.early, 1);
  EXPECT_EQ(score.late, 1);
  EXPECT_EQ(score.missed, 1);
  EXPECT_EQ(score.wrong, 1);
  EXPECT_NEAR(score.accuracy(), 5.0 / 7.0, 1e-9);
  EXPECT_EQ(controller.verdicts()[6], NoteVerdict::kMissed);
  const songs::SongLog log = Log();
  ASSERT_EQ(log.passes.size(), 1u);
  EXPECT_EQ(log.passes[0].mode, PracticeMode::kFollow);
  EXPECT_EQ(log.passes[0].hand, Hands::kRight);
  EXPECT_EQ(log.passes[0].onTime, 4);
  EXPECT_EQ(log.passes[0].missed, 1);
  EXPECT_EQ(log.passes[0].tempo, 100);
}

TEST_F(PracticeControllerTest, EachPassOfALoopIsScoredOnTheLoopsBarsAlone) {
  controller.SetMode(PracticeMode::kFollow);
  controller.SetHands(Hands::kRight);
  // The loop chosen after the mode, as the window's controls come: its bars alone are scored.
  controller.SetLoop(std::pair{1, 1});
  controller.Play();
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.pass >= 2; }));
  Run(0.1);
  ASSERT_EQ(results.size(), 2u);
  for (const PassResult& result : results) {
    EXPECT_EQ(result.score.notes, 4) << "C, D, E and G of the first bar";
    EXPECT_EQ(result.score.missed, 4);
  }
  EXPECT_EQ(Log().passes.size(), 2u);
}

TEST_F(PracticeControllerTest, AModeChosenInTheLeadInOfABarScoresFromThatBar) {
  controller.SeekToBar(2);
  Run(0.01);
  ASSERT_LT(Here().sec, 2.0) << "the lead-in before bar 2 lies in bar 1";
  EXPECT_EQ(controller.ShownBar(Here().sec), 2);
  controller.SetMode(PracticeMode::kFollow);
  controller.SetHands(Hands::kRight);
  controller.Play();
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.finished; }));
  Run(0.1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].score.notes, 3) << "C, C and F of bar 2, none of bar 1";
}

TEST_F(PracticeControllerTest, PlayAfterTheEndStartsAgainAndThatPassIsScoredToo) {
  controller.SetMode(PracticeMode::kFollow);
  controller.Play();
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.finished; }));
  Run(0.1);
  ASSERT_EQ(results.size(), 1u);
  controller.Play();
  Run(0.1);
  EXPECT_LT(Here().sec, 0.0) << "in the lead-in again";
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.finished; }));
  Run(0.1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].score.notes, 9) << "both hands";
  EXPECT_EQ(results[1].score.missed, 9);
}

TEST_F(PracticeControllerTest, ListeningIsNeitherScoredNorRecorded) {
  controller.Play();
  ASSERT_TRUE(RunUntil([](const PracticeClock::Position& at) { return at.finished; }));
  Run(0.1);
  EXPECT_TRUE(sink.Sounded(kC)) << "in 欣赏 the program plays every note";
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(Log().passes.empty());
}

TEST_F(PracticeControllerTest, ATempoChangeWhilePlayingKeepsThePlace) {
  controller.Play();
  ASSERT_TRUE(RunToPieceSec(1.0));
  const double before = Here().sec;
  controller.SetTempoPercent(50);
  EXPECT_NEAR(Here().sec, before, 0.01);
  Run(1.0);
  EXPECT_NEAR(Here().sec, before + 0.5, 0.05);
  EXPECT_EQ(controller.tempoPercent(), 50);
}

}  // namespace
}  // namespace quellwyn::practice
