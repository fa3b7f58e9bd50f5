// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include "audio/background_loading.h"
#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"
#include "support/audio_measure.h"
#include "support/scoped_env.h"

namespace quellwyn::audio {
namespace {

// These tests render by hand, as fast as they can and at a moment the machine chooses: none of
// their notes may count as late. The lateness has tests of its own, on a clock they set.
constexpr EmbeddedSynth::Pace kOffline = EmbeddedSynth::Pace::kOffline;

// A clock the tests set, for the synths that judge lateness.
std::atomic<std::int64_t> fakeNowNs{0};
std::int64_t FakeNow() noexcept {
  return fakeNowNs.load();
}

// Renders `seconds` of the synth offline, in the period size the stream uses, and returns the
// peak of the last `tailSeconds`.
float RenderPeak(EmbeddedSynth& synth, double seconds, double tailSeconds) {
  constexpr int kBlock = 64;
  const int blocks = static_cast<int>(seconds * AudioMixer::kSampleRate / kBlock);
  const int tailBlocks = static_cast<int>(tailSeconds * AudioMixer::kSampleRate / kBlock);
  std::vector<float> left(kBlock), right(kBlock);
  float peak = 0;
  for (int b = 0; b < blocks; ++b) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    synth.render(left.data(), right.data(), kBlock);
    if (b < blocks - tailBlocks) continue;
    peak = std::max({peak, float(testing::Peak(left)), float(testing::Peak(right))});
  }
  return peak;
}

TEST(EmbeddedSynth, NoteOnSoundsAndNoteOffLetsItDie) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty()) << "the General MIDI SoundFont is installed by the test set-up";
  EmbeddedSynth synth(font, kOffline);
  ASSERT_TRUE(synth.hasSoundFont());

  EXPECT_LT(RenderPeak(synth, 0.2, 0.2), 1e-4) << "silent before any note";
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  EXPECT_GT(RenderPeak(synth, 0.5, 0.4), 0.01) << "middle C sounds";
  synth.send(midi::NoteOffMessage(21, 39, 0));
  EXPECT_LT(RenderPeak(synth, 4.0, 0.2), 1e-3) << "the note dies after its note-off";
}

// While the program builds its window the loading is held back; the synth renders silence
// meanwhile, and the first note after the hold is let go still sounds.
TEST(EmbeddedSynth, LoadingWaitsForTheStartUpHoldAndRendersSilenceMeanwhile) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  BackgroundLoadingHold hold;
  EmbeddedSynth synth(font, kOffline);
  auto loadingMayStart =
      std::async(std::launch::async, [] { WaitUntilBackgroundLoadingMayStart(); });
  EXPECT_EQ(loadingMayStart.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // The stream sums its sources into one buffer: a synth not made yet adds nothing to it.
  std::vector<float> left(64, 0.25f), right(64, 0.25f);
  synth.render(left.data(), right.data(), 64);
  EXPECT_EQ(left, std::vector<float>(64, 0.25f));
  EXPECT_EQ(right, std::vector<float>(64, 0.25f));

  hold.release();
  EXPECT_EQ(loadingMayStart.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  EXPECT_GT(RenderPeak(synth, 0.5, 0.4), 0.01);
}

TEST(EmbeddedSynth, AHoldLetsTheLoadingGoWhenItEnds) {
  std::future<void> loadingMayStart;
  {
    BackgroundLoadingHold hold;
    loadingMayStart = std::async(std::launch::async, [] { WaitUntilBackgroundLoadingMayStart(); });
    EXPECT_EQ(loadingMayStart.wait_for(std::chrono::milliseconds(100)),
              std::future_status::timeout);
  }
  EXPECT_EQ(loadingMayStart.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// A start that fails before the window shows never lets its hold go before the synths are
// destroyed: their destructors must not wait for a loading that is held back.
TEST(EmbeddedSynth, ASynthDestroyedUnderAHoldDoesNotWaitForIt) {
  const std::string font = FindSoundFont();
  BackgroundLoadingHold hold;
  auto destroyed = std::async(std::launch::async, [&] { EmbeddedSynth synth(font, kOffline); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The chime's timer ticks under a message box the start-up shows while it still holds the
// loading back: the note must not wait for a hold that waits for it.
// The first note may come while the font still loads: it waits for it, and its time counts from
// the end of the loading, so it is not dropped as late.
TEST(EmbeddedSynth, ANoteDueUnderAHoldLetsTheLoadingGoAndCountsFromItsEnd) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  fakeNowNs = 1'000'000'000;
  BackgroundLoadingHold hold;
  EmbeddedSynth synth(font, EmbeddedSynth::Pace::kRealTime, FakeNow);
  const std::int64_t playedNs = fakeNowNs;
  fakeNowNs += 2'000'000'000;  // the loading takes two seconds on the synth's clock
  auto played = std::async(std::launch::async,
                           [&] { synth.send(midi::NoteOnMessage(21, 39, 127, 0), playedNs); });
  ASSERT_EQ(played.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(synth.hasSoundFont());
  EXPECT_GT(RenderPeak(synth, 0.5, 0.4), 0.01) << "the note waited for the font and sounds";
  EXPECT_EQ(synth.lateNotes(), 0);
}

// A stream that stops (its server went away) renders nothing: notes started then would all
// sound together when it runs again. They are dropped, and what sounded is silenced.
TEST(EmbeddedSynth, WhileNoStreamRunsNotesAreDroppedAndWhatSoundedStops) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  EmbeddedSynth synth(font, kOffline);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  const float notePeak = RenderPeak(synth, 0.3, 0.1);
  ASSERT_GT(notePeak, 0.01);

  synth.streamRunning(false);
  for (int key : {39, 43, 46}) synth.send(midi::NoteOnMessage(21, key, 127, 0));
  synth.streamRunning(true);
  // Only the reverb's memory of the note before is left, far below a note.
  EXPECT_LT(RenderPeak(synth, 0.5, 0.45), notePeak / 4) << "no stale note sounds";
  EXPECT_EQ(synth.droppedNotes(), 3);

  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  EXPECT_GT(RenderPeak(synth, 0.3, 0.2), 0.01) << "the next note plays as usual";
}

// Silence costs nothing: the synth stops running once nothing is left to hear. The first note
// after a long silence must still sound in the very next block.
TEST(EmbeddedSynth, TheFirstNoteAfterALongSilenceSoundsAtOnce) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  EmbeddedSynth synth(font, kOffline);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  synth.send(midi::NoteOffMessage(21, 39, 0));
  ASSERT_LT(RenderPeak(synth, 8.0, 1.0), 1e-4) << "the note and its reverb have died away";
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  EXPECT_GT(RenderPeak(synth, 0.02, 0.02), 0.01);
}

// A note is heard at its time or not at all: whatever held the audio thread up, a note-on that
// reaches it too late is dropped, while everything that ends a sound still passes.

TEST(EmbeddedSynth, ALateNoteOnIsDroppedAndWhatEndsASoundAlwaysPasses) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  constexpr std::int64_t kMs = 1'000'000;
  struct Case {
    const char* what;
    std::int64_t lateMs;
    bool sounds;
  };
  for (const Case& c : {Case{"on time", 0, true}, Case{"a period late", 3, true},
                        Case{"just under the limit", 49, true}, Case{"past the limit", 51, false},
                        Case{"after a stall", 2500, false}}) {
    SCOPED_TRACE(c.what);
    fakeNowNs = 1'000 * kMs;
    EmbeddedSynth synth(font, EmbeddedSynth::Pace::kRealTime, FakeNow);
    ASSERT_TRUE(synth.hasSoundFont());
    synth.send(midi::NoteOnMessage(21, 39, 127, 0));
    fakeNowNs += c.lateMs * kMs;
    const float peak = RenderPeak(synth, 0.3, 0.2);
    EXPECT_EQ(peak > 0.01f, c.sounds) << "peak " << peak;
    EXPECT_EQ(synth.lateNotes(), c.sounds ? 0 : 1);
  }

  // A held note with the pedal down: the pedal's lifting and the note-off, both arriving late,
  // still end it.
  fakeNowNs = 1'000 * kMs;
  EmbeddedSynth synth(font, EmbeddedSynth::Pace::kRealTime, FakeNow);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::ControlChangeMessage(midi::kSustainController, 127, 0));
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  ASSERT_GT(RenderPeak(synth, 0.3, 0.1), 0.01);
  synth.send(midi::NoteOffMessage(21, 39, 0));
  synth.send(midi::ControlChangeMessage(midi::kSustainController, 0, 0));
  fakeNowNs += 3'000 * kMs;
  EXPECT_LT(RenderPeak(synth, 4.0, 0.2), 1e-3) << "the late note-off and pedal-up ended the note";
  EXPECT_EQ(synth.lateNotes(), 0);
}

// An export renders as fast as it can: no note of it is ever late, however long ago it was sent.
TEST(EmbeddedSynth, AnOfflineSynthPlaysEveryNote) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  fakeNowNs = 0;
  EmbeddedSynth synth(font, EmbeddedSynth::Pace::kOffline, FakeNow);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  fakeNowNs += 10'000'000'000;
  EXPECT_GT(RenderPeak(synth, 0.3, 0.2), 0.01);
}

// Closing the device silences it, but only after the notes sent before: a note still on its
// way cannot sound once the device is closed.
TEST(EmbeddedSynth, SilencingComesAfterEveryNoteSentBefore) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  EmbeddedSynth synth(font, kOffline);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  synth.allSoundsOff();
  EXPECT_LT(RenderPeak(synth, 0.3, 0.3), 1e-3);
}

// A schedule that records each block it is advanced by, and strikes middle C on its channel 0
// at one of them.
class RecordingSchedule final : public NoteSchedule {
 public:
  using Call = std::pair<int, std::int64_t>;  // frames, blockNs
  void Advance(int frames, std::int64_t blockNs, Sink& sink) noexcept override {
    if (static_cast<int>(calls.size()) == strikeAt) sink.Play(midi::NoteOnMessage(21, 39, 127, 0));
    calls.push_back({frames, blockNs});
  }
  bool Active() const noexcept override { return active.load(); }

  std::vector<Call> calls;
  int strikeAt = -1;
  std::atomic<bool> active{true};
};

// However the stream's periods cut them, the schedule is advanced once at the start of each of
// FluidSynth's 64-frame blocks, on the block's time: counted from the frames offline, read from
// the clock once a period in real time.
TEST(EmbeddedSynth, AScheduleIsAdvancedAtTheStartOfEachOfFluidSynthsBlocks) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  constexpr std::int64_t kRate = AudioMixer::kSampleRate;
  constexpr std::int64_t kPeriodNs = 100'000'000'000 / kRate;
  for (const auto pace : {EmbeddedSynth::Pace::kOffline, EmbeddedSynth::Pace::kRealTime}) {
    SCOPED_TRACE(pace == EmbeddedSynth::Pace::kOffline ? "offline" : "real time");
    fakeNowNs = 7'000'000'000;
    EmbeddedSynth synth(font, pace, FakeNow);
    ASSERT_TRUE(synth.hasSoundFont());
    RecordingSchedule schedule;
    synth.SetSchedule(&schedule);
    EXPECT_TRUE(synth.keepsStreamRunning());
    std::vector<float> left(100), right(100);
    for (int period = 0; period < 10; ++period) {  // 1000 frames in periods of 100
      synth.render(left.data(), right.data(), 100);
      fakeNowNs += kPeriodNs;
    }
    synth.SetSchedule(nullptr);
    std::vector<RecordingSchedule::Call> expected;
    for (int block = 0; block * 64 < 1000; ++block) {
      const std::int64_t frame = block * 64;
      const std::int64_t offline = frame * 1'000'000'000 / kRate;
      // In real time, the period's clock reading and the block's offset within the period.
      const std::int64_t period = frame / 100;
      const std::int64_t realTime =
          7'000'000'000 + period * kPeriodNs + (frame - period * 100) * 1'000'000'000 / kRate;
      expected.emplace_back(64, pace == EmbeddedSynth::Pace::kOffline ? offline : realTime);
    }
    EXPECT_EQ(schedule.calls, expected);
  }
}

// The schedule's notes start on the block they are played in, on channels of their own: the
// keys' channel letting the same key go leaves the schedule's note sounding. A schedule with
// nothing to play is not advanced, and the synth may sleep under it.
TEST(EmbeddedSynth, AScheduleNoteSoundsFromItsBlockOnAChannelOfItsOwn) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  EmbeddedSynth reference(font, kOffline);
  reference.send(midi::NoteOnMessage(21, 39, 127, 0));
  std::vector<float> alone(2048), right(2048);
  reference.render(alone.data(), right.data(), 2048);
  const std::size_t attack = testing::FirstReaching(alone, 0.01f);
  ASSERT_LT(attack, alone.size());

  EmbeddedSynth synth(font, kOffline);
  ASSERT_TRUE(synth.hasSoundFont());
  RecordingSchedule schedule;
  schedule.strikeAt = 5;
  synth.SetSchedule(&schedule);
  std::vector<float> left(4800);
  right.assign(4800, 0.0f);
  for (std::size_t at = 0; at < left.size(); at += 120) synth.render(&left[at], &right[at], 120);
  EXPECT_EQ(testing::FirstReaching(left, 0.01f), 5 * 64 + attack);

  synth.send(midi::NoteOffMessage(21, 39, 0));
  EXPECT_GT(RenderPeak(synth, 0.3, 0.1), 0.01) << "the keys' note-off is not the schedule's";

  schedule.active = false;
  EXPECT_FALSE(synth.keepsStreamRunning());
  const std::size_t advanced = schedule.calls.size();
  RenderPeak(synth, 0.1, 0.1);
  EXPECT_EQ(schedule.calls.size(), advanced);
  synth.SetSchedule(nullptr);
}

TEST(EmbeddedSynth, WithoutSoundFontStaysSilent) {
  EmbeddedSynth synth("/nonexistent/none.sf2", kOffline);
  EXPECT_FALSE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  EXPECT_LT(RenderPeak(synth, 0.3, 0.3), 1e-6f) << "nothing above the dither";
}

TEST(SoundFontLocator, OwnChoiceReplacesTheSearch) {
  {
    const testing::ScopedEnv own("QUELLWYN_SOUNDFONT", "/nonexistent/mine.sf2");
    ASSERT_TRUE(own.changed());
    EXPECT_EQ(SoundFontCandidates(), std::vector<std::string>{"/nonexistent/mine.sf2"});
    EXPECT_EQ(FindSoundFont(), "");
  }
  const testing::ScopedEnv none("QUELLWYN_SOUNDFONT", nullptr);
  ASSERT_TRUE(none.changed());
  const auto candidates = SoundFontCandidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), "/usr/share/sounds/sf2/default-GM.sf2");
}

}  // namespace
}  // namespace quellwyn::audio
