// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/judging.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <set>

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

// One key: `targetRun` and `pressRun` are that key's positions, each in time order.
void JudgeKey(std::span<const TargetNote> targets, std::span<const LearnerPress> presses,
              std::span<const std::size_t> targetRun, std::span<const std::size_t> pressRun,
              const Windows& windows, double nowSec, Judgement& judgement) {
  // The key's targets no press has taken yet, as places in `targetRun` (so in time order).
  std::set<std::size_t> free;
  for (std::size_t i = 0; i < targetRun.size(); ++i) free.insert(free.end(), i);
  auto secOf = [&](std::size_t place) { return targets[targetRun[place]].sec; };

  // Presses in the order they were played: a press takes its note for good, so what a later
  // press does never changes what an earlier one was judged.
  for (std::size_t p : pressRun) {
    const double sec = presses[p].sec;
    // The first free target at or after the press, and the last one before it: the nearest is
    // one of the two.
    const auto after = std::lower_bound(free.begin(), free.end(), sec,
                                        [&](std::size_t place, double s) { return secOf(place) < s; });
    auto best = free.end();
    double bestDistance = windows.near + kEdgeSec;
    if (after != free.begin()) {
      auto before = std::prev(after);
      // Of notes at the same time, the first listed.
      while (before != free.begin() && secOf(*std::prev(before)) == secOf(*before)) --before;
      const double distance = sec - secOf(*before);
      if (distance <= bestDistance) {
        best = before;
        bestDistance = distance;
      }
    }
    if (after != free.end()) {
      const double distance = secOf(*after) - sec;
      // At the same distance the earlier target wins.
      if (best == free.end() ? distance <= bestDistance : distance < bestDistance) best = after;
    }
    if (best == free.end()) {
      // Every target this press could have taken is taken already, for good, and no other
      // target is in its reach: nothing can take it later, so it is wrong at once.
      judgement.wrong[p] = true;
      continue;
    }
    const std::size_t t = targetRun[*best];
    judgement.notes[t] = VerdictOf(sec, targets[t].sec, windows);
    free.erase(best);
  }

  for (std::size_t place : free) {
    const std::size_t t = targetRun[place];
    if (nowSec > targets[t].sec + windows.near + kEdgeSec) judgement.notes[t] = NoteVerdict::kMissed;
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
    score.barAccuracy.push_back(bar.notes == 0 ? -1.0
                                               : Credit(bar.onTime, bar.early, bar.late) / bar.notes);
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
