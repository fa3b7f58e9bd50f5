// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <limits>
#include <span>
#include <vector>

// Judging a learner's playing against the notes of the learner's hand: a pure function of two
// lists and the windows, so the same playing scores the same from any keyboard.
namespace quellwyn::songs {

enum class NoteVerdict { kPending, kOnTime, kEarly, kLate, kMissed };

// Real time: at 50 % a note is on time within 100 ms as heard, so these scale with the tempo.
struct JudgeWindows {
  double onTimeSec = 0.100;  // 准时
  double nearSec = 0.250;    // 偏早, 偏晚; beyond: 漏弹, and a key matching nothing is 错音
};

struct TargetNote {
  int key = 0;
  double sec = 0;  // the piece's own seconds
  int bar = 1;
};

struct LearnerPress {
  int key = 0;
  double sec = 0;  // the piece's own seconds, from the time the key was pressed
};

struct Judgement {
  std::vector<NoteVerdict> notes;  // one per target
  std::vector<bool> wrong;         // one per press: it matched no note (错音)
};

// `nowSec`: how far the piece has got; a note whose window is still open is kPending, and a
// press that may still match one is not yet wrong. At the end of a pass, the default.
Judgement Judge(std::span<const TargetNote> targets, std::span<const LearnerPress> presses,
                double tempoFactor, double nowSec = std::numeric_limits<double>::infinity(),
                JudgeWindows windows = {});

struct PassScore {
  int notes = 0;
  int onTime = 0;
  int early = 0;
  int late = 0;
  int missed = 0;
  int wrong = 0;
  // 等待 (ScoreWaitPass): every note was played in the end, and wrong keys cost accuracy.
  bool waited = false;
  // (准时 + ½ 偏早 + ½ 偏晚) ÷ notes, 0 to 1; in 等待 notes ÷ (notes + wrong keys); 0 for a
  // pass without notes.
  double accuracy() const;
  // The same for each bar, from bar 1; a bar without notes of the hand is -1.
  std::vector<double> barAccuracy;
};

PassScore Score(std::span<const TargetNote> targets, const Judgement& judgement, int barCount);

// A pass of 等待: the clock waited at each chord until its keys were down, so every note was
// played and is counted on time; what the learner got wrong is the keys struck that were none
// of the chord's. barAccuracy is left empty: these counts do not say in which bar a wrong key
// fell.
PassScore ScoreWaitPass(int notes, int wrongKeys);

}  // namespace quellwyn::songs
