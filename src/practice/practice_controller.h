// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/piano_keys.h"
#include "practice/falling_notes_view.h"
#include "songs/judging.h"
#include "songs/practice_clock.h"

namespace quellwyn::practice {

// What a finished pass came to, for the score panel.
struct PassResult {
  songs::PracticeMode mode = songs::PracticeMode::kFollow;
  // 跟弹: the learner's notes judged against the piece; 等待: the chords' notes, all played.
  songs::PassScore score;
  int wrong = 0;       // keys that matched nothing (both modes)
  double seconds = 0;      // real time the pass took, pauses left out
};

// The practice of one piece, without widgets: the mode, the hands, the tempo, the loop, the clock
// that plays it, and the learner's notes. In 等待 it lets the clock past each chord once its keys
// are down; in 跟弹 it judges the notes as they come and scores each pass at its end, and records
// it. The window only shows what this decides.
class PracticeController final : public QObject {
  Q_OBJECT
 public:
  struct Deps {
    songs::PracticeClock& clock;
    std::function<std::int64_t()> nowNs;
    // The song record; empty: passes are scored but not written.
    QString songLogPath;
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };
  };

  // A tap (the sixteen keys, the mouse) shows this long on the keys; a held key while held.
  static constexpr std::int64_t kTapShownNs = 250'000'000;

  explicit PracticeController(Deps deps, QObject* parent = nullptr);

  // A new piece, opened in 欣赏 at 100 %, both hands, no loop, at its start. `song` names it in
  // the record: the songbook's id or the file's path.
  void Load(std::shared_ptr<const songs::PracticeTimeline> timeline, const QString& song);
  const songs::PracticeTimeline* timeline() const { return timeline_.get(); }
  const QString& song() const { return song_; }

  void SetMode(songs::PracticeMode mode);
  void SetHands(songs::Hands hands);
  // 25 to 200.
  void SetTempoPercent(int percent);
  void SetLoop(std::optional<std::pair<int, int>> bars);
  songs::PracticeMode mode() const { return mode_; }
  songs::Hands hands() const { return hands_; }
  int tempoPercent() const { return tempoPercent_; }
  const std::optional<std::pair<int, int>>& loop() const { return loop_; }

  void Play();
  void Pause();
  // 播放 pressed and the piece not at its end: what the window's caption says at once, while the
  // clock takes the command at its next block.
  bool playing() const { return playing_; }
  void StartOver();
  void SeekToBar(int bar);

  // The learner's keys. `held`: the key stays down until Released (a MIDI keyboard, the full
  // keyboard); otherwise it is a tap.
  void Struck(int key, std::int64_t playedNs, bool held);
  void Released(int key);

  // The clock's place at `nowNs`, after taking stock of what it reached since the last look: the
  // end of a pass is scored here. The controller's own timer calls it while a piece plays.
  songs::PracticeClock::Position Poll(std::int64_t nowNs);
  // The bar the place lies in, from 1.
  int BarAt(double sec) const;
  // The bar shown for the place: in the lead-in before the pass's first bar, that bar.
  int ShownBar(double sec) const { return std::max(BarAt(sec), pass_.fromBar); }

  // For the view: a verdict per timeline note, and how each key the learner plays shows.
  const std::vector<songs::NoteVerdict>& verdicts() const { return verdicts_; }
  std::array<LearnerMark, base::kKeyCount> Marks(std::int64_t nowNs) const;
  // 等待: the timeline notes of the chord the piece waits for next; empty in the other modes.
  std::vector<int> WaitedNotes() const;

 signals:
  // A pass of 等待 or 跟弹 ended (欣赏 is not scored).
  void passEnded(const quellwyn::practice::PassResult& result);
  // Something the window shows may have changed: the place, playing or not, verdicts, marks.
  void updated();

 private:
  // What one pass collects.
  struct Pass {
    int fromBar = 1;
    std::int64_t lastNs = 0;  // when the real time was last counted
    double seconds = 0;
    int waitNotes = 0;
    int wrong = 0;
    std::vector<songs::LearnerPress> presses;
  };
  void ApplyMode();
  void BeginPass(int fromBar);
  void EndPass();
  void PrepareTargets();
  void JudgeNow(double nowSec);
  void WaitStruck(int key);
  void ReleaseChordsDown();
  int FirstChordFrom(double sec) const;
  void Record(const PassResult& result) const;
  void UpdateTimer();

  Deps deps_;
  std::shared_ptr<const songs::PracticeTimeline> timeline_;
  QString song_;
  songs::PracticeMode mode_ = songs::PracticeMode::kListen;
  songs::Hands hands_ = songs::Hands::kBoth;
  int tempoPercent_ = 100;
  std::optional<std::pair<int, int>> loop_;

  // 等待: the chords of the learner's hand, the next one to be played, and the keys that count
  // for it (struck since the chord before, or held down from before it).
  std::vector<songs::WaitChord> chords_;
  int nextChord_ = 0;
  std::bitset<base::kKeyCount> fresh_;
  // 跟弹: the learner's notes of this pass and where each lies in the timeline.
  std::vector<songs::TargetNote> targets_;
  std::vector<int> targetNotes_;
  std::vector<songs::NoteVerdict> verdicts_;

  // The learner's keys: held down, struck last (for a tap), and whether that strike was wrong.
  std::bitset<base::kKeyCount> held_;
  std::array<std::int64_t, base::kKeyCount> struckNs_{};  // the oldest time: never struck
  std::bitset<base::kKeyCount> wrongKey_;

  Pass pass_;
  int clockPass_ = 0;
  bool wasFinished_ = false;
  bool wasPlaying_ = false;
  bool playing_ = false;
  QTimer pollTimer_;
};

}  // namespace quellwyn::practice
