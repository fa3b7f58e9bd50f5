// SPDX-License-Identifier: GPL-3.0-or-later
// The clock's audio-thread side must never allocate nor free: not while it plays, waits, loops
// and jumps, not when the interface thread hands it a new piece or new hands and drops its own
// reference to the old one. An executable of its own: the counter replaces the C allocator's
// entry points for the whole process.

#include <gtest/gtest.h>

#include <memory>

#include "accompaniment/alloc_counter.h"
#include "clock_rig.h"

namespace quellwyn::songs::testing {
namespace {

using accompaniment::testing::BeginCountingAllocations;
using accompaniment::testing::EndCountingAllocations;

class CountingSink final : public audio::NoteSchedule::Sink {
 public:
  void Play(std::uint32_t message) noexcept override {
    if ((message & 0xF0) == 0x90) ++ons;
  }
  long ons = 0;
};

// Eight bars of both hands and drums, with more notes at once than the clock keeps room for.
std::shared_ptr<const PracticeTimeline> Busy(int shift) {
  std::vector<TimedNote> notes = RoundOfHands(400, 0.02, 0.5, shift, 7);
  for (int i = 0; i < 300; ++i) notes.push_back(NoteAt(i % 88, 4.0, 6.0, Hand::kOther, i / 88 + 1));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const TimedNote& a, const TimedNote& b) { return a.startSec < b.startSec; });
  return TimelineOf(std::move(notes), SecondBars(8));
}

TEST(PracticeClockRealtime, AdvanceNeverAllocatesNorFrees) {
  ClockRig rig;
  CountingSink sink;
  std::size_t allocations = 0;
  const PracticeMode modes[] = {PracticeMode::kListen, PracticeMode::kWait, PracticeMode::kFollow};
  const Hands hands[] = {Hands::kBoth, Hands::kRight, Hands::kLeft};
  rig.clock.Load(Busy(0));
  rig.clock.Play();
  for (int block = 0; block < 60000; ++block) {  // 80 s
    // Interface-thread work between blocks; the piece's last reference is the clock's.
    if (block % 9000 == 8999) rig.clock.Load(Busy(block));
    if (block % 600 == 0) rig.clock.Play();  // after the end: from the start again
    if (block % 1100 == 0) rig.clock.SetMode(modes[block / 1100 % 3], hands[block / 3300 % 3]);
    if (block % 1500 == 0) rig.clock.SetTempo(0.5 + block / 1500 % 4 * 0.5);
    if (block % 10000 == 5000) rig.clock.SetLoop(std::pair{block % 3 + 1, block % 3 + 3});
    if (block % 10000 == 8000) rig.clock.SetLoop(std::nullopt);
    if (block % 7000 == 3000) rig.clock.SeekToBar(block % 8 + 1);
    if (block % 13000 == 12000) rig.clock.StartOver();
    if (block % 5000 == 4900) rig.clock.Pause();
    if (block % 5000 == 4950) rig.clock.Play();
    // The learner's chord comes down a little after the clock waits for it, or early.
    if (block % 40 == 0) {
      const int waiting = rig.clock.Now(ClockRig::NsAt(std::int64_t(block) * kBlock)).waitingFor;
      rig.clock.ReleaseWait(waiting >= 0 ? waiting : block / 40 % 200);
    }

    BeginCountingAllocations();
    rig.clock.Advance(kBlock, ClockRig::NsAt(std::int64_t(block) * kBlock), sink);
    allocations += EndCountingAllocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(sink.ons, 2000) << "it played all along";
}

// The counter must see what the interface thread's side does, or the test above proves nothing.
TEST(PracticeClockRealtime, TheCounterSeesALoadsPlan) {
  ClockRig rig;
  const auto timeline = Busy(0);
  BeginCountingAllocations();
  rig.clock.SetMode(PracticeMode::kWait, Hands::kBoth);
  rig.clock.Load(timeline);
  EXPECT_GE(EndCountingAllocations(), 2u);
}

}  // namespace
}  // namespace quellwyn::songs::testing
