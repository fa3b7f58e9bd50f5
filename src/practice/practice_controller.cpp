// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_controller.h"

#include <algorithm>
#include <limits>

#include "log/log.h"
#include "songs/song_log.h"

namespace quellwyn::practice {
namespace {

using songs::PracticeMode;

// How often the controller looks at the clock while a piece plays: a pass's end is noticed
// within this, and the live verdicts follow at this rate.
constexpr int kPollMs = 30;

}  // namespace

PracticeController::PracticeController(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  struckNs_.fill(std::numeric_limits<std::int64_t>::min());
  pollTimer_.setInterval(kPollMs);
  connect(&pollTimer_, &QTimer::timeout, this, [this] { Poll(deps_.nowNs()); });
}

void PracticeController::Load(std::shared_ptr<const songs::PracticeTimeline> timeline,
                              const QString& song) {
  timeline_ = std::move(timeline);
  song_ = song;
  mode_ = PracticeMode::kListen;
  hands_ = songs::Hands::kBoth;
  tempoPercent_ = 100;
  loop_.reset();
  deps_.clock.Load(timeline_);
  deps_.clock.SetTempo(1.0);
  deps_.clock.SetLoop(std::nullopt);
  ApplyMode();
  held_.reset();
  wrongKey_.reset();
  playing_ = wasPlaying_ = false;
  BeginPass(1);
  UpdateTimer();
  emit updated();
}

void PracticeController::ApplyMode() {
  deps_.clock.SetMode(mode_, hands_);
  chords_ = timeline_ ? songs::WaitChords(*timeline_, hands_) : std::vector<songs::WaitChord>{};
}

void PracticeController::SetMode(PracticeMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  ApplyMode();
  // A pass is of one mode: the new one starts from the bar the place is in.
  BeginPass(ShownBar(deps_.clock.Now(deps_.nowNs()).sec));
  emit updated();
}

void PracticeController::SetHands(songs::Hands hands) {
  if (hands == hands_) return;
  hands_ = hands;
  ApplyMode();
  BeginPass(ShownBar(deps_.clock.Now(deps_.nowNs()).sec));
  emit updated();
}

void PracticeController::SetTempoPercent(int percent) {
  tempoPercent_ = std::clamp(percent, 25, 200);
  deps_.clock.SetTempo(tempoPercent_ / 100.0);
  emit updated();
}

void PracticeController::SetLoop(std::optional<std::pair<int, int>> bars) {
  if (bars && timeline_) {
    const int last = std::max(1, timeline_->barCount());
    int from = std::clamp(bars->first, 1, last);
    int to = std::clamp(bars->second, 1, last);
    if (to < from) std::swap(from, to);
    bars = std::pair{from, to};
  }
  loop_ = bars;
  deps_.clock.SetLoop(loop_);
  // The pass is of the loop's bars from here on (or, without a loop, to the piece's end).
  BeginPass(loop_ ? loop_->first : ShownBar(deps_.clock.Now(deps_.nowNs()).sec));
  emit updated();
}

void PracticeController::Play() {
  if (!timeline_) return;
  const std::int64_t now = deps_.nowNs();
  // A piece played to its end starts again.
  if (deps_.clock.Now(now).finished) StartOver();
  deps_.clock.Play();
  pass_.lastNs = now;
  wasPlaying_ = true;
  playing_ = true;
  UpdateTimer();
  emit updated();
}

void PracticeController::Pause() {
  Poll(deps_.nowNs());
  deps_.clock.Pause();
  wasPlaying_ = false;
  playing_ = false;
  UpdateTimer();
  emit updated();
}

void PracticeController::StartOver() {
  deps_.clock.StartOver();
  BeginPass(loop_ ? loop_->first : 1);
  UpdateTimer();
  emit updated();
}

void PracticeController::SeekToBar(int bar) {
  if (!timeline_) return;
  bar = std::clamp(bar, 1, std::max(1, timeline_->barCount()));
  deps_.clock.SeekToBar(bar);
  BeginPass(bar);
  UpdateTimer();
  emit updated();
}

void PracticeController::BeginPass(int fromBar) {
  const auto position = deps_.clock.Now(deps_.nowNs());
  pass_ = {};
  pass_.fromBar = fromBar;
  pass_.lastNs = deps_.nowNs();
  clockPass_ = position.pass;
  wasFinished_ = position.finished;
  fresh_.reset();
  wrongKey_.reset();
  const double fromSec = timeline_ && fromBar >= 1 && fromBar <= timeline_->barCount()
                             ? timeline_->barStartSec[static_cast<std::size_t>(fromBar - 1)]
                             : 0.0;
  nextChord_ = FirstChordFrom(fromSec);
  PrepareTargets();
}

int PracticeController::FirstChordFrom(double sec) const {
  const auto chord = std::lower_bound(
      chords_.begin(), chords_.end(), sec,
      [](const songs::WaitChord& c, double s) { return c.sec < s - songs::kChordSpreadSec; });
  return static_cast<int>(chord - chords_.begin());
}

void PracticeController::PrepareTargets() {
  targets_.clear();
  targetNotes_.clear();
  verdicts_.assign(timeline_ ? timeline_->notes.size() : 0, songs::NoteVerdict::kPending);
  if (!timeline_ || mode_ != PracticeMode::kFollow) return;
  const int lastBar = loop_ ? loop_->second : timeline_->barCount();
  for (std::size_t i = 0; i < timeline_->notes.size(); ++i) {
    const songs::TimedNote& note = timeline_->notes[i];
    if (!songs::LearnerPlays(hands_, note.hand)) continue;
    if (note.bar < pass_.fromBar || note.bar > lastBar) continue;
    targets_.push_back({note.key, note.startSec, note.bar});
    targetNotes_.push_back(static_cast<int>(i));
  }
}

int PracticeController::BarAt(double sec) const {
  if (!timeline_ || timeline_->barCount() < 1) return 1;
  const auto& starts = timeline_->barStartSec;
  const auto after = std::upper_bound(starts.begin(), starts.end(), sec);
  return std::clamp(static_cast<int>(after - starts.begin()), 1, timeline_->barCount());
}

void PracticeController::Struck(int key, std::int64_t playedNs, bool held) {
  if (!base::IsKey(key)) return;
  const auto k = static_cast<std::size_t>(key);
  held_.set(k, held);
  struckNs_[k] = playedNs;
  wrongKey_.reset(k);
  if (timeline_) {
    if (mode_ == PracticeMode::kWait) WaitStruck(key);
    if (mode_ == PracticeMode::kFollow) {
      const auto position = deps_.clock.Now(deps_.nowNs());
      if (position.playing) {
        pass_.presses.push_back({key, deps_.clock.PieceSecondsAt(playedNs)});
        JudgeNow(position.sec);
      }
    }
  }
  emit updated();
}

void PracticeController::Released(int key) {
  if (!base::IsKey(key)) return;
  held_.reset(static_cast<std::size_t>(key));
  emit updated();
}

void PracticeController::WaitStruck(int key) {
  if (nextChord_ >= static_cast<int>(chords_.size())) return;
  const auto& keys = chords_[static_cast<std::size_t>(nextChord_)].keys;
  // A key of a later chord struck too soon is wrong now, but counts for its chord while held.
  fresh_.set(static_cast<std::size_t>(key));
  if (!std::binary_search(keys.begin(), keys.end(), key)) {
    wrongKey_.set(static_cast<std::size_t>(key));
    ++pass_.wrong;
    return;
  }
  ReleaseChordsDown();
}

void PracticeController::ReleaseChordsDown() {
  while (nextChord_ < static_cast<int>(chords_.size())) {
    const songs::WaitChord& chord = chords_[static_cast<std::size_t>(nextChord_)];
    const bool down = std::all_of(chord.keys.begin(), chord.keys.end(),
                                  [this](int key) { return fresh_.test(static_cast<std::size_t>(key)); });
    if (!down) return;
    deps_.clock.ReleaseWait(nextChord_);
    pass_.waitNotes += static_cast<int>(chord.keys.size());
    // Played: the views show its notes as played right.
    for (int note : chord.noteIndexes) {
      if (static_cast<std::size_t>(note) < verdicts_.size())
        verdicts_[static_cast<std::size_t>(note)] = songs::NoteVerdict::kOnTime;
    }
    // The chord's own keys were used up by it, so a repeated note is struck again rather than
    // held through; a key held down for a later chord still counts, one let go does not.
    std::bitset<base::kKeyCount> used;
    for (int key : chord.keys) used.set(static_cast<std::size_t>(key));
    fresh_ &= held_ & ~used;
    ++nextChord_;
  }
}

std::vector<int> PracticeController::WaitedNotes() const {
  if (mode_ != PracticeMode::kWait || nextChord_ >= static_cast<int>(chords_.size())) return {};
  return chords_[static_cast<std::size_t>(nextChord_)].noteIndexes;
}

void PracticeController::JudgeNow(double nowSec) {
  const double factor = tempoPercent_ / 100.0;
  const songs::Judgement judgement = songs::Judge(targets_, pass_.presses, factor, nowSec);
  for (std::size_t t = 0; t < targetNotes_.size() && t < judgement.notes.size(); ++t)
    verdicts_[static_cast<std::size_t>(targetNotes_[t])] = judgement.notes[t];
  for (std::size_t p = 0; p < pass_.presses.size() && p < judgement.wrong.size(); ++p)
    wrongKey_.set(static_cast<std::size_t>(pass_.presses[p].key), judgement.wrong[p]);
}

songs::PracticeClock::Position PracticeController::Poll(std::int64_t nowNs) {
  const auto position = deps_.clock.Now(nowNs);
  if (!timeline_) return position;
  if (wasPlaying_) pass_.seconds += static_cast<double>(nowNs - pass_.lastNs) / 1e9;
  pass_.lastNs = nowNs;
  // The clock stopped at a chord that the controller thought was still ahead: it follows.
  if (mode_ == PracticeMode::kWait && position.waitingFor > nextChord_) {
    nextChord_ = position.waitingFor;
    ReleaseChordsDown();
  }
  // Edges only: the clock takes a command at its next block, so what it showed just before
  // (the last piece's end, a loop's passes before a seek) is followed, never scored.
  const bool passDone = position.pass > clockPass_ || (position.finished && !wasFinished_);
  clockPass_ = position.pass;
  wasFinished_ = position.finished;
  if (position.finished && passDone) playing_ = false;
  if (passDone) {
    EndPass();
  } else if (mode_ == PracticeMode::kFollow && position.playing) {
    JudgeNow(position.sec);
  }
  wasPlaying_ = position.playing;
  UpdateTimer();
  emit updated();
  return position;
}

void PracticeController::EndPass() {
  PassResult result;
  result.mode = mode_;
  result.seconds = pass_.seconds;
  if (mode_ == PracticeMode::kFollow) {
    const songs::Judgement judgement = songs::Judge(targets_, pass_.presses, tempoPercent_ / 100.0);
    result.score = songs::Score(targets_, judgement, timeline_->barCount());
    result.wrong = result.score.wrong;
    for (std::size_t t = 0; t < targetNotes_.size() && t < judgement.notes.size(); ++t)
      verdicts_[static_cast<std::size_t>(targetNotes_[t])] = judgement.notes[t];
  } else {
    result.score = songs::ScoreWaitPass(pass_.waitNotes, pass_.wrong);
    result.wrong = pass_.wrong;
  }
  if (mode_ != PracticeMode::kListen) {
    Record(result);
    emit passEnded(result);
  }
  // The next pass of a loop starts at the loop's first bar, with its verdicts still to come.
  const std::vector<songs::NoteVerdict> shown = verdicts_;
  BeginPass(loop_ ? loop_->first : pass_.fromBar);
  if (!loop_) verdicts_ = shown;
}

void PracticeController::Record(const PassResult& result) const {
  if (deps_.songLogPath.isEmpty()) return;
  songs::SongPass pass;
  pass.time = deps_.wallClock();
  pass.song = song_;
  pass.mode = result.mode;
  pass.hand = hands_;
  pass.tempo = tempoPercent_;
  pass.seconds = result.seconds;
  pass.notes = result.score.notes;
  pass.onTime = result.score.onTime;
  pass.early = result.score.early;
  pass.late = result.score.late;
  pass.missed = result.score.missed;
  pass.wrong = result.wrong;
  pass.accuracy = result.score.accuracy();
  const QString problem = songs::AppendSongPass(deps_.songLogPath, pass);
  if (!problem.isEmpty()) log::Line("practice", "the pass was not recorded: %s", qPrintable(problem));
}

std::array<LearnerMark, base::kKeyCount> PracticeController::Marks(std::int64_t nowNs) const {
  std::array<LearnerMark, base::kKeyCount> marks{};
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const bool shown = held_.test(k) || struckNs_[k] > nowNs - kTapShownNs;
    if (!shown) continue;
    const bool judged = mode_ != PracticeMode::kListen;
    marks[k] = judged && wrongKey_.test(k) ? LearnerMark::kWrong : LearnerMark::kPlayed;
  }
  return marks;
}

void PracticeController::UpdateTimer() {
  // Paused, it still looks until the clock has taken a seek, so that the new place is shown.
  const bool poll = timeline_ && (playing_ || deps_.clock.Active());
  if (poll && !pollTimer_.isActive()) pollTimer_.start();
  if (!poll && pollTimer_.isActive()) pollTimer_.stop();
}

}  // namespace quellwyn::practice
