// SPDX-License-Identifier: GPL-3.0-or-later
// The practice clock heard through the real synth, rendered offline in a stream's periods that
// are not FluidSynth's blocks: each note starts within a block of its time, at any tempo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"
#include "base/piano_keys.h"
#include "clock_rig.h"
#include "support/audio_measure.h"

namespace quellwyn::songs::testing {
namespace {

using audio::EmbeddedSynth;
using quellwyn::testing::FirstReaching;
using quellwyn::testing::OnsetFinder;

constexpr float kThreshold = 0.01f;
constexpr std::size_t kQuietGap = 2400;  // 50 ms
// PulseAudio's requests are 120 frames: the periods cut FluidSynth's blocks anywhere.
constexpr int kPeriod = 100;

std::vector<float> RenderLeft(EmbeddedSynth& synth, double seconds) {
  std::vector<float> left(static_cast<std::size_t>(seconds * kRate) / kPeriod * kPeriod);
  std::vector<float> right(left.size());
  for (std::size_t at = 0; at < left.size(); at += kPeriod)
    synth.render(&left[at], &right[at], kPeriod);
  return left;
}

// Where the threshold crossing of one note lies after its first sample, on a synth of its own.
std::size_t AttackOf(int key, int channel) {
  EmbeddedSynth synth(audio::FindSoundFont(), EmbeddedSynth::Pace::kOffline);
  synth.send(midi::NoteOnMessage(base::kLowestMidiNote, key, 100, channel));
  return FirstReaching(RenderLeft(synth, 0.2), kThreshold);
}

TEST(PracticeClockSound, NotesStartWithinABlockOfTheirTimeAtFullAndHalfTempo) {
  ASSERT_FALSE(audio::FindSoundFont().empty()) << "the SoundFont is installed by the test set-up";
  constexpr int kKey = 39;  // middle C, short notes far apart: each onset stands alone
  std::vector<TimedNote> notes;
  for (const double at : {1.0, 1.6071, 2.2013, 2.8447, 3.4519, 4.0283})
    notes.push_back(NoteAt(kKey, at, at + 0.1, Hand::kRight));
  for (TimedNote& n : notes) n.velocity = 100;
  const auto timeline = TimelineOf(notes, {0, 2, 4, 6});
  const std::size_t attack = AttackOf(kKey, 0);
  ASSERT_LT(attack, 480u);

  for (const double factor : {1.0, 0.5}) {
    SCOPED_TRACE(factor);
    EmbeddedSynth synth(audio::FindSoundFont(), EmbeddedSynth::Pace::kOffline);
    ASSERT_TRUE(synth.hasSoundFont());
    PracticeClock clock(kRate);
    clock.Load(timeline);
    clock.SetTempo(factor);
    clock.Play();
    synth.SetSchedule(&clock);
    const std::vector<float> left = RenderLeft(synth, kLeadInSec + 3.3 / factor);
    synth.SetSchedule(nullptr);

    std::vector<std::size_t> onsets;
    OnsetFinder(kThreshold, kQuietGap).Feed(left, onsets);
    ASSERT_EQ(onsets.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      const double expected = (kLeadInSec + (notes[i].startSec - 1.0) / factor) * kRate;
      const double error = double(onsets[i]) - double(attack) - expected;
      // The block start nearest the note's time: half a block off at most.
      EXPECT_LE(std::fabs(error), kBlock / 2 + 1) << "note " << i << " expected at " << expected;
    }
  }
}

// The schedule's channels play what the keys' would: its tenth is a drum channel, as the keys'
// tenth is, and a program handed to the synth for one of them is heard on it. Each case's note
// is compared with the same note on the keys' channel (0 or 9) at the same program, and with a
// piano.
TEST(PracticeClockSound, TheSchedulesChannelsPlayTheirPrograms) {
  ASSERT_FALSE(audio::FindSoundFont().empty());
  struct Case {
    const char* name;
    int key;
    int channel;
    int program;  // -1: none handed over
  };
  const Case cases[] = {
      {"a hi-hat on the drum channel", 42 - base::kLowestMidiNote, midi::kDrumChannel, -1},
      {"a violin on channel 3", 39, 3, 40},
  };
  // Each from its own first loud sample, so that a block's offset does not count.
  const auto fromOnset = [](const std::vector<float>& x) {
    const std::size_t at = FirstReaching(x, kThreshold);
    return std::vector<float>(x.begin() + long(std::min(at, x.size())), x.end());
  };
  const auto keysPlay = [&](int key, int channel, int program) {
    EmbeddedSynth synth(audio::FindSoundFont(), EmbeddedSynth::Pace::kOffline);
    if (program >= 0) synth.send(midi::ProgramChangeMessage(program) | std::uint32_t(channel));
    synth.send(midi::NoteOnMessage(base::kLowestMidiNote, key, 100, channel));
    return fromOnset(RenderLeft(synth, 0.3));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmbeddedSynth synth(audio::FindSoundFont(), EmbeddedSynth::Pace::kOffline);
    ASSERT_TRUE(synth.hasSoundFont());
    if (c.program >= 0) synth.SetScheduleProgram(c.channel, c.program);
    PracticeClock clock(kRate);
    TimedNote note = NoteAt(c.key, 1.0, 1.3, Hand::kOther, c.channel);
    note.velocity = 100;
    clock.Load(TimelineOf({note}, {0, 2}));
    clock.Play();
    synth.SetSchedule(&clock);
    const auto scheduled = fromOnset(RenderLeft(synth, kLeadInSec + 0.3));
    synth.SetSchedule(nullptr);
    ASSERT_GT(scheduled.size(), 4800u);
    const int keysChannel = c.channel == midi::kDrumChannel ? midi::kDrumChannel : 0;
    const double same =
        quellwyn::testing::Correlation(scheduled, keysPlay(c.key, keysChannel, c.program));
    const double piano = quellwyn::testing::Correlation(scheduled, keysPlay(c.key, 0, -1));
    EXPECT_GT(same, 0.9);
    EXPECT_LT(piano, 0.5);
  }
}

// While the clock has something to play the synth never sleeps, even through the silent
// lead-in, and the stream is kept running; paused with nothing left sounding, both may rest.
TEST(PracticeClockSound, TheStreamRunsWhileTheClockHasSomethingToPlay) {
  EmbeddedSynth synth(audio::FindSoundFont(), EmbeddedSynth::Pace::kOffline);
  ASSERT_TRUE(synth.hasSoundFont());
  PracticeClock clock(kRate);
  EXPECT_FALSE(synth.keepsStreamRunning()) << "no schedule";
  synth.SetSchedule(&clock);
  EXPECT_FALSE(synth.keepsStreamRunning()) << "nothing to play";
  clock.Load(TimelineOf({NoteAt(39, 1.0, 3.0, Hand::kRight)}, {0, 4}));
  clock.Play();
  EXPECT_TRUE(synth.keepsStreamRunning()) << "commands wait for the audio thread";
  RenderLeft(synth, kLeadInSec + 0.5);
  EXPECT_TRUE(synth.keepsStreamRunning());
  clock.Pause();
  RenderLeft(synth, 0.01);
  EXPECT_FALSE(synth.keepsStreamRunning());
  EXPECT_NEAR(clock.Now(0).sec, 1.5, 0.01) << "the place ran through the silent lead-in";
  synth.SetSchedule(nullptr);
}

}  // namespace
}  // namespace quellwyn::songs::testing
