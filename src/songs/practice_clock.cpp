// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/practice_clock.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/midi_messages.h"
#include "base/piano_keys.h"
#include "base/spsc_queue.h"
#include "log/log.h"

namespace quellwyn::songs {
namespace {

constexpr double kMinFactor = 0.25;
constexpr double kMaxFactor = 2.0;
// More keys than any hand or file holds down at once; when full anyway, the note that ends
// first is let go early rather than lose a note-off.
constexpr int kMaxSounding = 256;
// Far more commands than a learner gives between two periods, even while the stream is
// held up for a second.
constexpr std::size_t kCommandCapacity = 1024;

// What the audio thread plays from, built on the interface thread, which alone frees it: the
// audio thread never releases the timeline's last reference nor any memory.
struct Plan {
  std::shared_ptr<const PracticeTimeline> timeline;
  PracticeMode mode = PracticeMode::kListen;
  Hands hands = Hands::kBoth;
  std::vector<double> chordSec;  // the times of WaitChords; empty outside 等待
  // Audio thread: the round (pass, or stretch since a seek) each chord was released in.
  std::vector<std::uint32_t> releasedIn;
  std::uint64_t number = 0;  // counts up from 1 in the order plans are posted
};

struct Command {
  enum class Type { kLoad, kMode, kTempo, kLoop, kPlay, kPause, kStartOver, kSeek, kRelease };
  Type type = Type::kPlay;
  Plan* plan = nullptr;  // kLoad, kMode
  double value = 0;      // kTempo
  int first = 0;         // kLoop (0: none), kSeek, kRelease
  int last = 0;          // kLoop
};

struct Sounding {
  int channel = 0;
  int note = 0;  // MIDI
  double endSec = 0;
};

}  // namespace

struct PracticeClock::State {
  explicit State(int rate) : sampleRate(rate) {}

  const double sampleRate;

  // Interface thread.
  std::shared_ptr<const PracticeTimeline> timeline;
  PracticeMode mode = PracticeMode::kListen;
  Hands hands = Hands::kBoth;
  std::vector<std::unique_ptr<Plan>> plans;  // every plan posted and not yet retired
  std::uint64_t plansMade = 0;
  bool lostReported = false;

  // Between the threads.
  base::SpscQueue<Command, kCommandCapacity> commands;
  std::atomic<std::uint64_t> posted{0};
  std::atomic<std::uint64_t> applied{0};
  std::atomic<std::uint64_t> planInUse{0};  // the number of the plan the audio thread holds
  std::atomic<bool> busy{false};            // playing, or keys left sounding

  // Audio thread.
  Plan* plan = nullptr;
  // The place is counted in frames from an anchor, set wherever it jumps or its speed changes,
  // so that a place reached by many blocks is as exact as one reached by a single one.
  double sec = 0;
  double anchorSec = 0;
  std::int64_t anchorFrames = 0;
  double factor = 1;
  double leadInTarget = 0;  // where the lead-in leads to; sec below it is lead-in
  double firedTo = 0;       // every event before this has been played
  bool playing = false;
  bool finished = false;
  int waitingFor = -1;
  int pass = 0;
  int loopFirst = 0;  // bars; 0: no loop
  int loopLast = 0;
  std::size_t nextNote = 0;
  std::size_t nextChord = 0;
  std::uint32_t round = 1;
  std::array<Sounding, kMaxSounding> sounding{};
  int soundingCount = 0;

  // What the last block published, in two copies under sequence locks: the audio thread writes
  // the one not shown, then shows it, so a reader never waits for a writer cut off mid-copy.
  struct Shown {
    std::atomic<std::uint32_t> sequence{0};  // odd while it is written
    std::atomic<double> sec{0};
    std::atomic<double> holdSec{0};  // the place it cannot pass before the next block
    std::atomic<double> factor{1};
    std::atomic<std::int64_t> ns{0};
    std::atomic<bool> running{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> finished{false};
    std::atomic<int> waitingFor{-1};
    std::atomic<int> pass{0};
  };
  std::array<Shown, 2> shown;
  std::atomic<int> shownNow{0};

  // ---- interface thread ----
  void Post(const Command& command) {
    FreeRetiredPlans();
    posted.fetch_add(1, std::memory_order_acq_rel);
    if (commands.Push(command)) {
      lostReported = false;
      return;
    }
    // Full: the audio thread has not run for a long while. The command is lost, its plan too.
    posted.fetch_sub(1, std::memory_order_acq_rel);
    if (command.plan != nullptr) plans.pop_back();
    if (!lostReported)
      log::Line("songs", "the practice clock lost a command: the audio thread has not run");
    lostReported = true;
  }

  Plan* MakePlan() {
    auto made = std::make_unique<Plan>();
    made->timeline = timeline;
    made->mode = mode;
    made->hands = hands;
    if (timeline != nullptr && mode == PracticeMode::kWait) {
      for (const WaitChord& chord : WaitChords(*timeline, hands))
        made->chordSec.push_back(chord.sec);
    }
    made->releasedIn.assign(made->chordSec.size(), 0);
    made->number = ++plansMade;
    plans.push_back(std::move(made));
    return plans.back().get();
  }

  // Plans are applied in the order posted, so one older than the plan in use is never
  // touched again.
  void FreeRetiredPlans() {
    const std::uint64_t inUse = planInUse.load(std::memory_order_acquire);
    std::erase_if(plans, [inUse](const std::unique_ptr<Plan>& p) { return p->number < inUse; });
  }

  // ---- audio thread ----
  const PracticeTimeline* Timeline() const noexcept {
    return plan != nullptr ? plan->timeline.get() : nullptr;
  }

  double BarStartSec(int bar) const noexcept {
    const PracticeTimeline* t = Timeline();
    if (t == nullptr || t->barStartSec.empty()) return 0;
    const int last = static_cast<int>(t->barStartSec.size()) - 1;
    return t->barStartSec[static_cast<std::size_t>(std::clamp(bar - 1, 0, last))];
  }

  bool Looping() const noexcept {
    const PracticeTimeline* t = Timeline();
    return loopFirst > 0 && t != nullptr && loopFirst <= t->barCount();
  }
  double LoopStartSec() const noexcept { return BarStartSec(loopFirst); }
  // Where the place stops or turns: the loop's end, or the piece's.
  double BoundarySec() const noexcept {
    if (Looping()) return BarStartSec(loopLast + 1);
    const PracticeTimeline* t = Timeline();
    return t != nullptr ? t->endSec() : 0.0;
  }

  bool ProgramPlays(Hand hand) const noexcept {
    return hand == Hand::kOther || plan->mode == PracticeMode::kListen ||
           !LearnerPlays(plan->hands, hand);
  }

  void NoteOff(const Sounding& s, audio::NoteSchedule::Sink& sink) noexcept {
    sink.Play(static_cast<std::uint32_t>(midi::status::kNoteOff | s.channel | s.note << 8));
  }

  void AllNotesOff(audio::NoteSchedule::Sink& sink) noexcept {
    for (int i = 0; i < soundingCount; ++i) NoteOff(sounding[static_cast<std::size_t>(i)], sink);
    soundingCount = 0;
  }

  void NoteOn(const TimedNote& n, audio::NoteSchedule::Sink& sink) noexcept {
    const Sounding s{std::clamp(n.channel, 0, 15), std::clamp(base::MidiNoteOfKey(n.key), 0, 127),
                     n.endSec};
    // A key struck again while it sounds, or no room left: that key, or the one ending first,
    // is let go first.
    int slot = soundingCount;
    for (int i = 0; i < soundingCount; ++i) {
      const Sounding& other = sounding[static_cast<std::size_t>(i)];
      if (other.channel == s.channel && other.note == s.note) slot = i;
    }
    if (slot == kMaxSounding) {
      slot = 0;
      for (int i = 1; i < soundingCount; ++i) {
        if (sounding[static_cast<std::size_t>(i)].endSec <
            sounding[static_cast<std::size_t>(slot)].endSec)
          slot = i;
      }
    }
    if (slot < soundingCount) {
      NoteOff(sounding[static_cast<std::size_t>(slot)], sink);
    } else {
      ++soundingCount;
    }
    sounding[static_cast<std::size_t>(slot)] = s;
    sink.Play(static_cast<std::uint32_t>(midi::status::kNoteOn | s.channel | s.note << 8 |
                                         std::clamp(n.velocity, 1, 127) << 16));
  }

  // Plays what is due before `limit`: first the notes that end, then those that start.
  void Fire(double limit, audio::NoteSchedule::Sink& sink) noexcept {
    for (int i = 0; i < soundingCount;) {
      if (sounding[static_cast<std::size_t>(i)].endSec < limit) {
        NoteOff(sounding[static_cast<std::size_t>(i)], sink);
        sounding[static_cast<std::size_t>(i)] = sounding[static_cast<std::size_t>(--soundingCount)];
      } else {
        ++i;
      }
    }
    const std::vector<TimedNote>& notes = plan->timeline->notes;
    while (nextNote < notes.size() && notes[nextNote].startSec < limit) {
      const TimedNote& n = notes[nextNote++];
      if (ProgramPlays(n.hand)) NoteOn(n, sink);
    }
    firedTo = std::max(firedTo, limit);
  }

  void Anchor(double at) noexcept {
    sec = anchorSec = at;
    anchorFrames = 0;
  }

  // To `target`, with the lead-in before it or not. Nothing before the target plays: a bar
  // sought is heard from its start, and a chord of the lead-in's span is not waited for.
  // Releases belong to the stretch they were given in.
  void MoveTo(double target, bool leadIn) noexcept {
    Anchor(target - (leadIn ? kLeadInSec * factor : 0.0));
    leadInTarget = target;
    firedTo = target;
    waitingFor = -1;
    ++round;
    nextNote = 0;
    nextChord = 0;
    if (const PracticeTimeline* t = Timeline()) {
      nextNote = static_cast<std::size_t>(
          std::lower_bound(t->notes.begin(), t->notes.end(), target,
                           [](const TimedNote& n, double s) { return n.startSec < s; }) -
          t->notes.begin());
      nextChord = static_cast<std::size_t>(
          std::lower_bound(plan->chordSec.begin(), plan->chordSec.end(), target) -
          plan->chordSec.begin());
    }
  }

  void StartOver() noexcept {
    const PracticeTimeline* t = Timeline();
    MoveTo(Looping() ? LoopStartSec() : (t != nullptr ? t->firstNoteSec() : 0.0), true);
    pass = 0;
    finished = false;
  }

  void SetFactor(double wanted) noexcept {
    const double f = std::clamp(std::isfinite(wanted) ? wanted : 1.0, kMinFactor, kMaxFactor);
    // The place is kept; within the lead-in, what is left of it keeps its length in real time.
    Anchor(sec < leadInTarget ? leadInTarget - (leadInTarget - sec) * f / factor : sec);
    factor = f;
  }

  // The first chord not released in this round that the place has not passed, up to `to` and
  // before `boundary` (the loop's or the piece's end).
  int NextWait(double to, double boundary) noexcept {
    if (plan->mode != PracticeMode::kWait) return -1;
    const std::vector<double>& chords = plan->chordSec;
    while (nextChord < chords.size() && chords[nextChord] < firedTo) ++nextChord;
    for (std::size_t k = nextChord; k < chords.size() && chords[k] <= to && chords[k] < boundary;
         ++k) {
      if (plan->releasedIn[k] != round) return static_cast<int>(k);
    }
    return -1;
  }

  void Apply(const Command& c, audio::NoteSchedule::Sink& sink) noexcept {
    switch (c.type) {
      case Command::Type::kLoad:
      case Command::Type::kMode:
        AllNotesOff(sink);
        plan = c.plan;
        planInUse.store(plan->number, std::memory_order_release);
        if (c.type == Command::Type::kLoad) {
          loopFirst = loopLast = 0;
          playing = false;
          StartOver();
        } else {
          // The same place and timeline; the chords are the new hands'.
          waitingFor = -1;
          nextChord = static_cast<std::size_t>(
              std::lower_bound(plan->chordSec.begin(), plan->chordSec.end(), firedTo) -
              plan->chordSec.begin());
        }
        break;
      case Command::Type::kTempo:
        SetFactor(c.value);
        break;
      case Command::Type::kLoop:
        loopFirst = c.first;
        loopLast = c.last;
        break;
      case Command::Type::kPlay:
        if (Timeline() == nullptr) break;  // nothing to play
        if (finished) StartOver();
        playing = true;
        break;
      case Command::Type::kPause:
        playing = false;
        AllNotesOff(sink);
        break;
      case Command::Type::kStartOver:
        AllNotesOff(sink);
        StartOver();
        break;
      case Command::Type::kSeek:
        if (Timeline() == nullptr) break;
        AllNotesOff(sink);
        MoveTo(BarStartSec(std::min(c.first, Timeline()->barCount())), true);
        pass = 0;
        finished = false;
        break;
      case Command::Type::kRelease:
        if (plan != nullptr && c.first >= 0 &&
            static_cast<std::size_t>(c.first) < plan->releasedIn.size())
          plan->releasedIn[static_cast<std::size_t>(c.first)] = round;
        break;
    }
  }

  void Step(int frames, audio::NoteSchedule::Sink& sink) noexcept {
    const double to = anchorSec + static_cast<double>(anchorFrames + frames) / sampleRate * factor;
    // A note sounds from the block start nearest its time: never more than half a block off.
    const double fireTo = sec + (to - sec) / 2;
    const double boundary = BoundarySec();
    waitingFor = NextWait(to, boundary);
    if (waitingFor >= 0) {
      const double at = plan->chordSec[static_cast<std::size_t>(waitingFor)];
      Fire(std::min(fireTo, at), sink);
      Anchor(std::max(sec, at));
      return;
    }
    if (to < boundary) {
      Fire(fireTo, sink);
      anchorFrames += frames;
      sec = to;
      return;
    }
    Fire(boundary, sink);
    AllNotesOff(sink);
    if (Looping()) {
      const double halfBlock = (to - sec) / 2;
      MoveTo(LoopStartSec(), false);
      Anchor(sec + (to - boundary));
      ++pass;
      // The loop's first notes go on the block start nearest their time: this one, when the
      // loop's end came in its first half, or the next; a chord waited for there waits.
      const double due = sec - halfBlock;
      if (NextWait(due, BoundarySec()) < 0) Fire(due, sink);
    } else {
      Anchor(boundary);
      playing = false;
      finished = true;
    }
  }

  void Publish(std::int64_t blockNs) noexcept {
    double hold = BoundarySec();
    if (plan != nullptr && playing) {
      const int next = waitingFor >= 0 ? waitingFor : NextWait(hold, hold);
      if (next >= 0) hold = std::min(hold, plan->chordSec[static_cast<std::size_t>(next)]);
    }
    const int slot = 1 - shownNow.load(std::memory_order_relaxed);
    Shown& w = shown[static_cast<std::size_t>(slot)];
    const std::uint32_t s = w.sequence.load(std::memory_order_relaxed);
    w.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    w.sec.store(sec, std::memory_order_relaxed);
    w.holdSec.store(std::max(hold, sec), std::memory_order_relaxed);
    w.factor.store(factor, std::memory_order_relaxed);
    w.ns.store(blockNs, std::memory_order_relaxed);
    w.running.store(playing && waitingFor < 0, std::memory_order_relaxed);
    w.playing.store(playing, std::memory_order_relaxed);
    w.finished.store(finished, std::memory_order_relaxed);
    w.waitingFor.store(waitingFor, std::memory_order_relaxed);
    w.pass.store(pass, std::memory_order_relaxed);
    w.sequence.store(s + 2, std::memory_order_release);
    shownNow.store(slot, std::memory_order_release);
  }
};

PracticeClock::PracticeClock(int sampleRate) : state_(std::make_unique<State>(sampleRate)) {}

PracticeClock::~PracticeClock() = default;

void PracticeClock::Load(std::shared_ptr<const PracticeTimeline> timeline) {
  state_->timeline = std::move(timeline);
  state_->Post({Command::Type::kLoad, state_->MakePlan()});
}

void PracticeClock::SetMode(PracticeMode mode, Hands hands) {
  // Unchanged, it would only let go of what sounds.
  if (state_->plansMade > 0 && mode == state_->mode && hands == state_->hands) return;
  state_->mode = mode;
  state_->hands = hands;
  state_->Post({Command::Type::kMode, state_->MakePlan()});
}

void PracticeClock::SetTempo(double factor) {
  state_->Post({Command::Type::kTempo, nullptr, factor});
}

void PracticeClock::SetLoop(std::optional<std::pair<int, int>> bars) {
  Command c{Command::Type::kLoop};
  if (bars) {
    c.first = std::max(1, std::min(bars->first, bars->second));
    c.last = std::max(c.first, std::max(bars->first, bars->second));
  }
  state_->Post(c);
}

void PracticeClock::Play() {
  state_->Post({Command::Type::kPlay});
}

void PracticeClock::Pause() {
  state_->Post({Command::Type::kPause});
}

void PracticeClock::StartOver() {
  state_->Post({Command::Type::kStartOver});
}

void PracticeClock::SeekToBar(int bar) {
  state_->Post({Command::Type::kSeek, nullptr, 0, bar});
}

void PracticeClock::ReleaseWait(int chord) {
  state_->Post({Command::Type::kRelease, nullptr, 0, chord});
}

PracticeClock::Position PracticeClock::Now(std::int64_t nowNs) const {
  const State& s = *state_;
  Position p;
  double holdSec = 0;
  std::int64_t blockNs = 0;
  for (;;) {
    // A copy being written is the one the audio thread has lapped back to: the other is whole.
    const State::Shown& r =
        s.shown[static_cast<std::size_t>(s.shownNow.load(std::memory_order_acquire))];
    const std::uint32_t before = r.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;
    p.sec = r.sec.load(std::memory_order_relaxed);
    holdSec = r.holdSec.load(std::memory_order_relaxed);
    p.factor = r.factor.load(std::memory_order_relaxed);
    blockNs = r.ns.load(std::memory_order_relaxed);
    p.running = r.running.load(std::memory_order_relaxed);
    p.playing = r.playing.load(std::memory_order_relaxed);
    p.finished = r.finished.load(std::memory_order_relaxed);
    p.waitingFor = r.waitingFor.load(std::memory_order_relaxed);
    p.pass = r.pass.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (r.sequence.load(std::memory_order_relaxed) == before) break;
  }
  if (p.running)
    p.sec = std::min(holdSec, p.sec + static_cast<double>(nowNs - blockNs) * 1e-9 * p.factor);
  return p;
}

double PracticeClock::PieceSecondsAt(std::int64_t playedNs) const {
  return Now(playedNs).sec;
}

void PracticeClock::Advance(int frames, std::int64_t blockNs, Sink& sink) noexcept {
  State& s = *state_;
  Command command;
  while (s.commands.Pop(command)) {
    s.Apply(command, sink);
    s.applied.fetch_add(1, std::memory_order_acq_rel);
  }
  if (s.playing && s.Timeline() != nullptr) s.Step(frames, sink);
  s.busy.store(s.playing || s.soundingCount > 0, std::memory_order_release);
  // The place after the block, at the time the block ends.
  s.Publish(blockNs + std::llround(frames * 1e9 / s.sampleRate));
}

bool PracticeClock::Active() const noexcept {
  const State& s = *state_;
  return s.busy.load(std::memory_order_acquire) ||
         s.posted.load(std::memory_order_acquire) != s.applied.load(std::memory_order_acquire);
}

}  // namespace quellwyn::songs
