// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/judging.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace quellwyn::songs {
namespace {

// Times reach us as sums of doubles (a bar's start plus a beat, a clock's reading): a press
// exactly on a window's edge must not fall out of it by the last bit.
constexpr double kEdgeSec = 1e-9;

// Positions into `targets` or `presses`, sorted by key, then time, then position: each key's
// notes in a run of their own, so a key is judged without looking at the others.
template <typename Note>
std::vector<std::size_t> ByKeyThenTime(std::span<const Note> notes) {
  std::vector<std::size_t> order(notes.size());
  if (notes.empty()) return order;
  const auto [low, high] = std::minmax_element(
      notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.key < b.key; });
  const bool inTimeOrder = std::is_sorted(
      notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.sec < b.sec; });
  // The usual case, judged every frame: notes in time order on a keyboard's keys. Counted out
  // by key, each key's run keeps that order, without a sort.
  constexpr int kMostKeys = 256;
  if (inTimeOrder && high->key - low->key < kMostKeys) {
    std::vector<std::size_t> starts(static_cast<std::size_t>(high->key - low->key) + 2, 0);
    auto slot = [&, low = low->key](const Note& n) {
      return static_cast<std::size_t>(n.key - low);
    };
    for (const Note& n : notes) ++starts[slot(n) + 1];
    for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    for (std::size_t i = 0; i < notes.size(); ++i) order[starts[slot(notes[i])]++] = i;
    return order;
  }
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (notes[a].key != notes[b].key) return notes[a].key < notes[b].key;
    if (notes[a].sec != notes[b].sec) return notes[a].sec < notes[b].sec;
    return a < b;
  });
  return order;
}

struct Windows {
  double onTime;
  double near;
};

NoteVerdict VerdictOf(double pressSec, double targetSec, const Windows& windows) {
  const double dt = pressSec - targetSec;
  if (std::abs(dt) <= windows.onTime + kEdgeSec) return NoteVerdict::kOnTime;
  return dt < 0 ? NoteVerdict::kEarly : NoteVerdict::kLate;
}

// The targets of one key that no press has taken yet, as places 0..n-1 in time order: the
// nearest free place on either side of any place in near-constant time, by skipping over taken
// runs with path halving.
class FreePlaces {
 public:
  explicit FreePlaces(std::size_t count) : next_(count + 1), previous_(count + 1) {
    for (std::size_t i = 0; i <= count; ++i) next_[i] = previous_[i] = i;
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The first free place at or after `place`, or kNone.
  std::size_t AtOrAfter(std::size_t place) {
    const std::size_t found = Find(next_, place);
    return found == next_.size() - 1 ? kNone : found;
  }
  // The last free place before `place`, or kNone. previous_ counts from 1: 0 is "none".
  std::size_t Before(std::size_t place) {
    const std::size_t found = Find(previous_, place);
    return found == 0 ? kNone : found - 1;
  }
  bool IsFree(std::size_t place) const { return next_[place] == place; }
  void Take(std::size_t place) {
    next_[place] = place + 1;
    previous_[place + 1] = place;
  }

 private:
  static std::size_t Find(std::vector<std::size_t>& links, std::size_t i) {
    while (links[i] != i) {
      links[i] = links[links[i]];
      i = links[i];
    }
    return i;
  }
  std::vector<std::size_t> next_;
  std::vector<std::size_t> previous_;
};

// One key: `targetRun` and `pressRun` are that key's positions, each in time order.
void JudgeKey(std::span<const TargetNote> targets, std::span<const LearnerPress> presses,
              std::span<const std::size_t> targetRun, std::span<const std::size_t> pressRun,
              const Windows& windows, double nowSec, Judgement& judgement) {
  constexpr std::size_t kNone = FreePlaces::kNone;
  FreePlaces free(targetRun.size());
  auto secOf = [&](std::size_t place) { return targets[targetRun[place]].sec; };

  // Presses in the order they were played: a press takes its note for good, so what a later
  // press does never changes what an earlier one was judged.
  for (std::size_t p : pressRun) {
    const double sec = presses[p].sec;
    // The first free target at or after the press, and the last one before it: the nearest is
    // one of the two.
    const auto place = static_cast<std::size_t>(
        std::lower_bound(targetRun.begin(), targetRun.end(), sec,
                         [&](std::size_t t, double s) { return targets[t].sec < s; }) -
        targetRun.begin());
    const std::size_t after = free.AtOrAfter(place);
    std::size_t before = free.Before(place);
    // Of notes at the same time, the first listed.
    while (before != kNone) {
      const std::size_t earlier = free.Before(before);
      if (earlier == kNone || secOf(earlier) != secOf(before)) break;
      before = earlier;
    }
    std::size_t best = kNone;
    double bestDistance = windows.near + kEdgeSec;
    if (before != kNone && sec - secOf(before) <= bestDistance) {
      best = before;
      bestDistance = sec - secOf(before);
    }
    if (after != kNone) {
      const double distance = secOf(after) - sec;
      // At the same distance the earlier target wins.
      if (best == kNone ? distance <= bestDistance : distance < bestDistance) best = after;
    }
    if (best == kNone) {
      // Every target this press could have taken is taken already, for good, and no other
      // target is in its reach: nothing can take it later, so it is wrong at once.
      judgement.wrong[p] = true;
      continue;
    }
    const std::size_t t = targetRun[best];
    judgement.notes[t] = VerdictOf(sec, targets[t].sec, windows);
    free.Take(best);
  }

  for (std::size_t place = 0; place < targetRun.size(); ++place) {
    const std::size_t t = targetRun[place];
    if (free.IsFree(place) && nowSec > targets[t].sec + windows.near + kEdgeSec)
      judgement.notes[t] = NoteVerdict::kMissed;
  }
}

double Credit(int onTime, int early, int late) {
  return onTime + 0.5 * early + 0.5 * late;
}

}  // namespace

Judgement Judge(std::span<const TargetNote> targets, std::span<const LearnerPress> presses,
                double tempoFactor, double nowSec, JudgeWindows windows) {
  Judgement judgement;
  judgement.notes.assign(targets.size(), NoteVerdict::kPending);
  judgement.wrong.assign(presses.size(), false);
  // The windows are heard in real time; a second of real time covers `tempoFactor` of the
  // piece's seconds.
  const double factor = tempoFactor > 0 ? tempoFactor : 1.0;
  const Windows scaled{windows.onTimeSec * factor, windows.nearSec * factor};

  const std::vector<std::size_t> targetOrder = ByKeyThenTime(targets);
  const std::vector<std::size_t> pressOrder = ByKeyThenTime(presses);
  std::size_t t = 0;
  std::size_t p = 0;
  while (t < targetOrder.size() || p < pressOrder.size()) {
    // The lowest key left on either side, and the run of each side on it.
    int key = 0;
    if (t == targetOrder.size()) {
      key = presses[pressOrder[p]].key;
    } else if (p == pressOrder.size()) {
      key = targets[targetOrder[t]].key;
    } else {
      key = std::min(targets[targetOrder[t]].key, presses[pressOrder[p]].key);
    }
    std::size_t te = t;
    while (te < targetOrder.size() && targets[targetOrder[te]].key == key) ++te;
    std::size_t pe = p;
    while (pe < pressOrder.size() && presses[pressOrder[pe]].key == key) ++pe;
    JudgeKey(targets, presses, std::span(targetOrder).subspan(t, te - t),
             std::span(pressOrder).subspan(p, pe - p), scaled, nowSec, judgement);
    t = te;
    p = pe;
  }
  return judgement;
}

double PassScore::accuracy() const {
  if (notes <= 0) return 0.0;
  // 等待 keeps every note; only the wrong keys struck on the way cost accuracy there.
  const double outOf = waited ? static_cast<double>(notes) + wrong : static_cast<double>(notes);
  return Credit(onTime, early, late) / outOf;
}

PassScore Score(std::span<const TargetNote> targets, const Judgement& judgement, int barCount) {
  PassScore score;
  score.notes = static_cast<int>(targets.size());
  struct BarCount {
    int notes = 0;
    int onTime = 0;
    int early = 0;
    int late = 0;
  };
  std::vector<BarCount> bars(static_cast<std::size_t>(std::max(0, barCount)));
  for (std::size_t i = 0; i < targets.size() && i < judgement.notes.size(); ++i) {
    const NoteVerdict verdict = judgement.notes[i];
    score.onTime += verdict == NoteVerdict::kOnTime ? 1 : 0;
    score.early += verdict == NoteVerdict::kEarly ? 1 : 0;
    score.late += verdict == NoteVerdict::kLate ? 1 : 0;
    score.missed += verdict == NoteVerdict::kMissed ? 1 : 0;
    const int bar = targets[i].bar;
    if (bar < 1 || bar > barCount) continue;
    BarCount& count = bars[static_cast<std::size_t>(bar - 1)];
    count.notes += 1;
    count.onTime += verdict == NoteVerdict::kOnTime ? 1 : 0;
    count.early += verdict == NoteVerdict::kEarly ? 1 : 0;
    count.late += verdict == NoteVerdict::kLate ? 1 : 0;
  }
  score.wrong = static_cast<int>(std::count(judgement.wrong.begin(), judgement.wrong.end(), true));
  score.barAccuracy.reserve(bars.size());
  for (const BarCount& bar : bars) {
    score.barAccuracy.push_back(
        bar.notes == 0 ? -1.0 : Credit(bar.onTime, bar.early, bar.late) / bar.notes);
  }
  return score;
}

PassScore ScoreWaitPass(int notes, int wrongKeys) {
  PassScore score;
  score.notes = std::max(0, notes);
  score.onTime = score.notes;
  score.wrong = std::max(0, wrongKeys);
  score.waited = true;
  return score;
}

}  // namespace quellwyn::songs
