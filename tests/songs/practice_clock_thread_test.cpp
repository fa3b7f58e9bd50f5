// SPDX-License-Identifier: GPL-3.0-or-later
// The interface thread commands the clock and reads its place while an audio thread advances
// it, and sets and clears it on a synth that renders on a thread of its own. Run under
// ThreadSanitizer by scripts/sanitize.sh, this is where a data race shows; in any build it
// checks that every key struck is let go and the place read is always a whole one.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"
#include "base/monotonic_clock.h"
#include "clock_rig.h"

namespace quellwyn::songs::testing {
namespace {

using namespace std::chrono_literals;

// Counts, by channel and MIDI note, what is struck and not yet let go: the audio thread's alone.
class BalanceSink final : public audio::NoteSchedule::Sink {
 public:
  void Play(std::uint32_t message) noexcept override {
    int& n = down[message & 0x0F][(message >> 8) & 0x7F];
    if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0) {
      ++n;
      ++struck;
    } else if (n > 0) {
      --n;
    }
  }
  int Held() const {
    int held = 0;
    for (const auto& channel : down)
      for (int n : channel) held += n;
    return held;
  }
  std::array<std::array<int, 128>, 16> down{};
  long struck = 0;
};

std::shared_ptr<const PracticeTimeline> Dense(int shift) {
  return TimelineOf(RoundOfHands(600, 0.01, 0.2, shift, 5), SecondBars(6));
}

// One command of many kinds, picked by `i`; those that move the place back to a lead-in are
// rarer, so the clock gets to play between them.
void Command(PracticeClock& clock, int i) {
  switch (i % 24) {
    case 0:
      clock.Load(Dense(i));
      break;
    case 1:
    case 9:
    case 15:
      clock.Play();
      break;
    case 2:
    case 13:
      clock.SetMode(PracticeMode(i / 24 % 3), Hands(i / 72 % 3));
      break;
    case 3:
    case 11:
      clock.SetTempo(0.25 + i % 8 * 0.25);
      break;
    case 5:
      clock.SetLoop(i % 48 < 24 ? std::optional(std::pair{2, 4}) : std::nullopt);
      break;
    case 8:
      clock.Pause();
      break;
    case 12:
      clock.StartOver();
      break;
    case 18:
      clock.SeekToBar(i % 6 + 1);
      break;
    default:
      clock.ReleaseWait(i % 300);
      break;
  }
}

TEST(PracticeClockThreads, CommandsRaceTheAudioThreadSafely) {
  PracticeClock clock(kRate);
  BalanceSink sink;
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> blocks{0};
  std::thread audioThread([&] {
    for (std::int64_t frame = 0; !stop.load(); frame += kBlock) {
      clock.Advance(kBlock, ClockRig::NsAt(frame), sink);
      blocks.fetch_add(1);
    }
  });
  // Each command while the audio thread is at work, and about 0.4 s of the piece between two.
  for (int i = 0; i < 3000; ++i) {
    const std::int64_t next = blocks.load() + 300;
    Command(clock, i);
    const auto at = clock.Now(base::MonotonicNs());
    ASSERT_TRUE(std::isfinite(at.sec));
    ASSERT_GE(at.factor, 0.25);
    ASSERT_LE(at.factor, 2.0);
    ASSERT_FALSE(at.running && !at.playing) << "a torn read in round " << i;
    (void)clock.Active();
    while (blocks.load() < next) {
      ASSERT_TRUE(std::isfinite(clock.Now(base::MonotonicNs()).sec));
      std::this_thread::yield();
    }
  }
  clock.Pause();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (clock.Active() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(clock.Active());
  stop = true;
  audioThread.join();
  EXPECT_GT(sink.struck, 1000);
  EXPECT_EQ(sink.Held(), 0) << "every key struck was let go";
}

TEST(PracticeClockThreads, TheSynthRendersAScheduleSetAndClearedMeanwhile) {
  const std::string font = audio::FindSoundFont();
  ASSERT_FALSE(font.empty());
  PracticeClock clock(audio::AudioMixer::kSampleRate);  // outlives the synth's use of it
  audio::EmbeddedSynth synth(font, audio::EmbeddedSynth::Pace::kOffline);
  ASSERT_TRUE(synth.hasSoundFont());
  std::atomic<bool> stop{false};
  std::thread audioThread([&] {
    std::vector<float> left(120), right(120);
    while (!stop.load()) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      synth.render(left.data(), right.data(), 120);
    }
  });
  int moves = 0;  // reads that found the place moved on since the last
  double last = 0;
  clock.Load(Dense(0));
  clock.Play();
  for (int i = 0; i < 3000; ++i) {
    if (i % 500 == 0) synth.SetSchedule(&clock);
    if (i % 500 == 450) synth.SetSchedule(nullptr);
    if (i % 300 == 100) synth.SetScheduleProgram(i % 16, i % 128);
    if (i % 7 == 0) Command(clock, i);
    synth.send(midi::NoteOnMessage(base::kLowestMidiNote, i % 88, 60, 0));
    (void)synth.keepsStreamRunning();
    synth.send(midi::NoteOffMessage(base::kLowestMidiNote, i % 88, 0));
    const double sec = clock.Now(0).sec;  // any fixed time: it changes as blocks are published
    moves += sec != last ? 1 : 0;
    last = sec;
    std::this_thread::sleep_for(100us);
  }
  synth.SetSchedule(nullptr);
  stop = true;
  audioThread.join();
  EXPECT_GT(moves, 100) << "the synth advanced the clock";
}

}  // namespace
}  // namespace quellwyn::songs::testing
