// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "audio/background_loading.h"
#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"
#include "support/audio_measure.h"
#include "support/scoped_env.h"

namespace quellwyn::audio {
namespace {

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
  EmbeddedSynth synth(font);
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
  EmbeddedSynth synth(font);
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
  auto destroyed = std::async(std::launch::async, [&] { EmbeddedSynth synth(font); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The chime's timer ticks under a message box the start-up shows while it still holds the
// loading back: the note must not wait for a hold that waits for it.
TEST(EmbeddedSynth, ANoteDueUnderAHoldLetsTheLoadingGo) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  BackgroundLoadingHold hold;
  EmbeddedSynth synth(font);
  auto played =
      std::async(std::launch::async, [&] { synth.send(midi::NoteOnMessage(21, 39, 127, 0)); });
  ASSERT_EQ(played.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(synth.hasSoundFont());
  EXPECT_GT(RenderPeak(synth, 0.5, 0.4), 0.01) << "the note waited for the font and sounds";
}

// A stream that stops (its server went away) renders nothing: notes started then would all
// sound together when it runs again. They are dropped, and what sounded is silenced.
TEST(EmbeddedSynth, WhileNoStreamRunsNotesAreDroppedAndWhatSoundedStops) {
  const std::string font = FindSoundFont();
  ASSERT_FALSE(font.empty());
  EmbeddedSynth synth(font);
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
  EmbeddedSynth synth(font);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  synth.send(midi::NoteOffMessage(21, 39, 0));
  ASSERT_LT(RenderPeak(synth, 8.0, 1.0), 1e-4) << "the note and its reverb have died away";
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  EXPECT_GT(RenderPeak(synth, 0.02, 0.02), 0.01);
}

// A note is heard at its time or not at all: whatever held the audio thread up, a note-on that
// reaches it too late is dropped, while everything that ends a sound still passes.
std::atomic<std::int64_t> fakeNowNs{0};
std::int64_t FakeNow() noexcept {
  return fakeNowNs.load();
}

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
  EmbeddedSynth synth(font);
  ASSERT_TRUE(synth.hasSoundFont());
  synth.send(midi::NoteOnMessage(21, 39, 127, 0));
  synth.allSoundsOff();
  EXPECT_LT(RenderPeak(synth, 0.3, 0.3), 1e-3);
}

TEST(EmbeddedSynth, WithoutSoundFontStaysSilent) {
  EmbeddedSynth synth("/nonexistent/none.sf2");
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
