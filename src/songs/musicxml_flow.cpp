// SPDX-License-Identifier: GPL-3.0-or-later
// Repeats, endings and jumps written out: a learner plays a piece as it is played, so the measures
// are laid end to end in their played order and every later step sees a plain score.
#include <algorithm>
#include <tuple>

#include "songs/musicxml_marks.h"

namespace quellwyn::songs::musicxml {
namespace {

// Each measure's ending numbers (empty outside an ending), and the last number of the run of
// endings it belongs to: the one taken after a jump.
struct Endings {
  std::vector<std::vector<int>> numbers;
  std::vector<int> last;
};

Endings EndingsOf(const std::vector<MeasureFlow>& flow, std::size_t count) {
  Endings endings{std::vector<std::vector<int>>(count), std::vector<int>(count, 0)};
  std::vector<int> open;
  for (std::size_t k = 0; k < count && k < flow.size(); ++k) {
    if (!flow[k].endingStart.empty()) open = flow[k].endingStart;
    endings.numbers[k] = open;
    if (flow[k].endingStop) open.clear();
  }
  for (std::size_t k = 0; k < count;) {
    std::size_t end = k;
    int last = 0;
    for (; end < count && !endings.numbers[end].empty(); ++end) {
      last = std::max(last, *std::max_element(endings.numbers[end].begin(),
                                              endings.numbers[end].end()));
    }
    for (std::size_t j = k; j < end; ++j) endings.last[j] = last;
    k = end == k ? k + 1 : end;
  }
  return endings;
}

bool Contains(const std::vector<int>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// The D.S. target: the last segno before the jump; none when the file marks none there.
std::optional<std::size_t> SegnoFor(const std::vector<MeasureFlow>& flow, std::size_t from) {
  for (std::size_t k = std::min(from + 1, flow.size()); k-- > 0;) {
    if (flow[k].segno) return k;
  }
  return std::nullopt;
}

// The coda after `from`; none (the next measure) when the file marks none.
std::size_t CodaAfter(const std::vector<MeasureFlow>& flow, std::size_t from) {
  for (std::size_t k = from + 1; k < flow.size(); ++k) {
    if (flow[k].coda) return k;
  }
  return from + 1;
}

// What each part has in effect at the start of `measure` from the marks before it, unless the
// measure gives its own at its start.
template <typename Mark>
std::vector<const Mark*> InEffectAt(const std::vector<Mark>& marks, std::size_t measure,
                                    std::size_t parts) {
  std::vector<const Mark*> effect(parts, nullptr);
  std::vector<bool> own(parts, false);
  for (const Mark& mark : marks) {
    const std::size_t part = mark.at.part;
    if (part >= parts) continue;
    if (mark.at.measure == measure && mark.at.offset == 0) own[part] = true;
    if (mark.at.measure >= measure) continue;
    const Mark* held = effect[part];
    if (held == nullptr || std::tie(held->at.measure, held->at.offset) <=
                               std::tie(mark.at.measure, mark.at.offset)) {
      effect[part] = &mark;
    }
  }
  for (std::size_t p = 0; p < parts; ++p) {
    if (own[p]) effect[p] = nullptr;
  }
  return effect;
}

// Each mark at every place its measure is played, and what is in effect where the order jumps,
// changed by `carry`.
template <typename Mark, typename Carry = void (*)(Mark&)>
void WriteOut(const std::vector<Mark>& marks, const std::vector<std::vector<std::size_t>>& playedAt,
              const std::vector<std::size_t>& order, std::size_t parts, std::vector<Mark>& out,
              Carry carry = [](Mark&) {}) {
  for (const Mark& mark : marks) {
    if (mark.at.measure >= playedAt.size()) continue;
    for (const std::size_t at : playedAt[mark.at.measure]) {
      out.push_back(mark);
      out.back().at.measure = at;
    }
  }
  for (std::size_t at = 1; at < order.size(); ++at) {
    if (order[at] == order[at - 1] + 1) continue;
    for (const Mark* mark : InEffectAt(marks, order[at], parts)) {
      if (mark == nullptr) continue;
      out.push_back(*mark);
      out.back().at.measure = at;
      out.back().at.offset = 0;
      carry(out.back());
    }
  }
}

}  // namespace

std::optional<std::vector<std::size_t>> PlayOrder(const std::vector<MeasureFlow>& flow,
                                                  std::size_t count, std::size_t most) {
  const Endings endings = EndingsOf(flow, count);
  const MeasureFlow none;
  std::vector<bool> jumpTaken(count, false);
  std::vector<std::size_t> order;
  std::size_t sectionStart = 0;
  int pass = 1;
  bool afterJump = false, backByRepeat = false, inEndings = false;
  for (std::size_t k = 0; k < count;) {
    const MeasureFlow& f = k < flow.size() ? flow[k] : none;
    if (!endings.numbers[k].empty()) {
      inEndings = true;
      if (!Contains(endings.numbers[k], afterJump ? endings.last[k] : pass)) {
        ++k;  // another pass's ending
        continue;
      }
    } else if (inEndings) {
      // Past the endings the next section starts, repeated by its own sign.
      inEndings = false;
      pass = 1;
      sectionStart = k;
    }
    if (f.forwardRepeat && !backByRepeat) {
      sectionStart = k;
      pass = 1;
    }
    backByRepeat = false;
    if (order.size() >= most) return std::nullopt;
    order.push_back(k);
    if (afterJump && f.fine) break;
    if (afterJump && f.toCoda) {
      k = CodaAfter(flow, k);
      continue;
    }
    if (f.backwardRepeat > 0 && !afterJump) {
      if (pass < f.backwardRepeat) {
        ++pass;
        k = sectionStart;
        backByRepeat = true;
        inEndings = false;
        continue;
      }
      if (endings.numbers[k].empty()) {
        pass = 1;
        sectionStart = k + 1;
      }
    }
    const std::optional<std::size_t> target =
        f.daCapo ? std::optional<std::size_t>(0) : f.dalSegno ? SegnoFor(flow, k) : std::nullopt;
    if (target && !jumpTaken[k]) {
      jumpTaken[k] = true;
      afterJump = true;
      inEndings = false;
      k = *target;
      continue;
    }
    ++k;
  }
  return order;
}

ScoreMarks InPlayOrder(const ScoreMarks& marks, const std::vector<std::size_t>& order) {
  ScoreMarks out;
  out.title = marks.title;
  out.origin = marks.origin;
  out.ticksPerQuarter = marks.ticksPerQuarter;
  out.parts = marks.parts;
  std::size_t count = marks.measureLengths.size();
  for (const std::size_t measure : order) count = std::max(count, measure + 1);
  std::vector<std::vector<std::size_t>> playedAt(count);
  for (std::size_t at = 0; at < order.size(); ++at) {
    playedAt[order[at]].push_back(at);
    out.measureLengths.push_back(
        order[at] < marks.measureLengths.size() ? marks.measureLengths[order[at]] : 0);
  }
  const std::size_t parts = marks.parts.size();
  WriteOut(marks.notes, playedAt, order, 0, out.notes);  // notes carry nothing over a jump
  WriteOut(marks.tempos, playedAt, order, parts, out.tempos);
  // A level carried over a jump plays on; the page shows it only where the file writes it.
  WriteOut(marks.dynamics, playedAt, order, parts, out.dynamics,
           [](DynamicsMark& carried) { carried.name.clear(); });
  WriteOut(marks.wedges, playedAt, order, 0, out.wedges);
  WriteOut(marks.keys, playedAt, order, parts, out.keys);
  WriteOut(marks.times, playedAt, order, parts, out.times);
  return out;
}

}  // namespace quellwyn::songs::musicxml
