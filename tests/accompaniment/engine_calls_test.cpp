// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's calls in every situation the program can meet: no audio stream, no SoundFont,
// before Init and after CloseDown.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "accompaniment/music_engine.h"
#include "audio/background_loading.h"
#include "engine_rig.h"

namespace quellwyn::accompaniment::testing {
namespace {

class RecordingMixer : public audio::AudioMixer {
 public:
  explicit RecordingMixer(bool opens) : streamOpens(opens) {}
  bool attach(audio::AudioSource* source) override {
    attached.push_back(source);
    return streamOpens;
  }
  void detach(audio::AudioSource* source) override { detached.push_back(source); }

  std::vector<audio::AudioSource*> attached, detached;
  bool streamOpens;
};

// The whole sequence of engine calls of the program: start-up, band, styles, transport, tempo,
// volume, exit.
void RunTheProgramsCalls(Performance& perf, const QString& folder) {
  Loader loader;
  perf.Init();
  perf.SetPort();
  auto style = loader.LoadStyle(folder + "Dsty.X");
  auto rhythm = loader.LoadSegment(folder + "Dsgt.X");
  auto band = style->GetBand("Standard");
  perf.PlaySegment(band->CreateSegment(), 0);
  perf.SetMasterGrooveLevel(89);
  perf.PlaySegment(rhythm, 0);
  for (int i = 0; i < 500; ++i) {
    perf.SendTempoPMSG(perf.GetMusicTime(), double(i * 2));
  }
  perf.SetMasterVolume(-10000);
  perf.SetMasterVolume(2500);
  perf.Stop(rhythm, 0);
  perf.Stop(rhythm, 0);
  perf.CloseDown();
}

TEST(EngineCalls, WithoutAnAudioStreamEveryCallIsAcceptedAndNothingRenders) {
  EngineRig files;
  RecordingMixer mixer(false);
  Performance perf(&mixer, FindSoundFontsFromEnvironment());
  EXPECT_NO_THROW(RunTheProgramsCalls(perf, files.folder()));
  EXPECT_EQ(mixer.attached.size(), 2u) << "at SetPort, and again when the rhythm starts";
  EXPECT_TRUE(mixer.detached.empty()) << "detached although never attached";
  // Nothing drains the queue without a stream: the 500 tempo changes overflow it, and counted.
  EXPECT_GT(perf.DroppedCommands(), 200);
}

TEST(EngineCalls, AStreamThatOpensLaterIsUsedFromTheNextRhythmStart) {
  EngineRig files;
  RecordingMixer mixer(false);
  Performance perf(&mixer, FindSoundFontsFromEnvironment());
  Loader loader;
  perf.Init();
  perf.SetPort();
  loader.LoadStyle(files.folder() + "Dsty.X");  // the rhythm plays the style's patterns
  auto rhythm = loader.LoadSegment(files.folder() + "Dsgt.X");
  mixer.streamOpens = true;  // the sound server came up
  perf.PlaySegment(rhythm, 0);
  perf.Stop(nullptr, 0);
  perf.PlaySegment(rhythm, 0);
  ASSERT_EQ(mixer.attached.size(), 2u) << "tried at SetPort, attached at the first start, once";
  perf.CloseDown();
  EXPECT_EQ(mixer.detached.size(), 1u);
}

TEST(EngineCalls, WithAStreamSetPortAttachesAndCloseDownDetaches) {
  EngineRig files;
  RecordingMixer mixer(true);
  Performance perf(&mixer, FindSoundFontsFromEnvironment());
  EXPECT_NO_THROW(RunTheProgramsCalls(perf, files.folder()));
  ASSERT_EQ(mixer.attached.size(), 1u);
  EXPECT_EQ(mixer.attached[0], &perf);
  ASSERT_EQ(mixer.detached.size(), 1u);
  EXPECT_EQ(mixer.detached[0], &perf);
}

// A start that fails before the window shows still holds the loading back when the engine goes.
TEST(EngineCalls, AnEngineDestroyedUnderAHoldDoesNotWaitForItsSynth) {
  audio::BackgroundLoadingHold hold;
  auto destroyed = std::async(std::launch::async, [] {
    auto engine = std::make_shared<MusicEngine>();
    engine->PreloadSynth();
    auto perf = engine->DirectMusicPerformanceCreate(nullptr);
  });
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(EngineCalls, WithoutAMixerEveryCallIsAccepted) {
  EngineRig files;
  Performance perf(nullptr, FindSoundFontsFromEnvironment());
  EXPECT_NO_THROW(RunTheProgramsCalls(perf, files.folder()));
}

TEST(EngineCalls, WithoutAnySoundFontTheEngineIsSilentButWorks) {
  EngineRig files;
  Performance perf(nullptr, SoundFontSet{});
  EXPECT_NO_THROW(RunTheProgramsCalls(perf, files.folder()));

  EngineRig silent(SoundFontSet{"/nonexistent/font.sf2", {}});
  EXPECT_FALSE(silent.perf().HasSound());
  silent.ApplyBand("SFX");
  silent.perf().PlaySegment(silent.rhythm(), 0);
  const Audio audio = silent.Render(48000);
  EXPECT_EQ(Peak(audio.left), 0.0);
  EXPECT_TRUE(silent.perf().IsPlaying());
  EXPECT_GT(silent.perf().GetMusicTime(), 1000);  // the music clock still runs
}

// The program starts its performance on a synth that is still loading: its start-up calls must
// not wait for it, and the band chosen meanwhile must be the one that plays.
TEST(EngineCalls, WithTheSynthStillLoadingStartUpDoesNotWaitAndTheBandFollowsLater) {
  EngineRig files;
  RecordingMixer mixer(true);
  std::promise<std::unique_ptr<DrumSynth>> synth;
  Performance perf(&mixer, FindSoundFontsFromEnvironment(), synth.get_future());
  Loader loader;
  auto style = loader.LoadStyle(files.folder() + "Dsty.X");
  auto jazz = style->GetBand("Jazz");

  auto startUp = std::async(std::launch::async, [&] {
    perf.Init();
    perf.SetPort();
    perf.PlaySegment(jazz->CreateSegment(), 0);
    return perf.GetMusicTime();
  });
  const bool waited = startUp.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  synth.set_value(LoadDrumSynth(FindSoundFontsFromEnvironment()));
  ASSERT_FALSE(waited) << "the start-up calls waited for the synth";
  EXPECT_EQ(startUp.get(), 0);
  EXPECT_TRUE(mixer.attached.empty()) << "attached before there was anything to render";
  EXPECT_FALSE(perf.HasSound()) << "a getter never waits for the loading";

  perf.WaitForSynth();
  ASSERT_TRUE(perf.HasSound());
  ASSERT_EQ(mixer.attached.size(), 1u);  // attached as soon as the synth was taken over
  float left[64], right[64];
  perf.render(left, right, 64);
  EXPECT_EQ(perf.PlayingKit().program, perf.KitFor(128, 32).program);
  perf.CloseDown();
  EXPECT_EQ(mixer.detached.size(), 1u);
}

TEST(EngineCalls, CallsBeforeInitOrAfterCloseDownThrow) {
  EngineRig files;
  Performance perf(nullptr, FindSoundFontsFromEnvironment());
  EXPECT_THROW(perf.SetPort(), MusicEngineError);
  EXPECT_THROW(perf.GetMusicTime(), MusicEngineError);
  perf.Init();
  EXPECT_THROW(perf.Init(), MusicEngineError);
  EXPECT_THROW(perf.PlaySegment(nullptr, 0), MusicEngineError);
  perf.CloseDown();
  EXPECT_NO_THROW(perf.CloseDown());
  EXPECT_THROW(perf.SetMasterVolume(0), MusicEngineError);
  EXPECT_THROW(perf.PlaySegment(files.rhythm(), 0), MusicEngineError);
  float l[64] = {}, r[64] = {};
  perf.render(l, r, 64);  // a late callback after close-down does nothing
  EXPECT_EQ(l[0], 0.0f);
}

TEST(EngineCalls, MusicTimeRunsAt768TicksPerQuarter) {
  EngineRig rig;
  rig.Render(48000);  // one second at 120 bpm: two quarters
  EXPECT_NEAR(double(rig.perf().GetMusicTime()), 1536.0, 2.0);
  rig.perf().SendTempoPMSG(rig.perf().GetMusicTime(), 60.0);
  const MusicTime at = rig.perf().GetMusicTime();
  rig.Render(48000);
  EXPECT_NEAR(double(rig.perf().GetMusicTime() - at), 768.0, 2.0);
}

TEST(EngineCalls, AFutureTempoMessageWaitsForItsMusicTime) {
  EngineRig rig;
  rig.perf().SendTempoPMSG(3072, 240.0);  // from bar 2 on
  rig.Render(96000);                      // bar 1 at 120
  EXPECT_NEAR(double(rig.perf().GetMusicTime()), 3072.0, 2.0);
  rig.Render(48000);
  EXPECT_NEAR(double(rig.perf().GetMusicTime()), 3072.0 + 3072.0, 4.0);
}

TEST(EngineCalls, TheSegmentEndsAfterItsLastBar) {
  EngineRig rig;
  rig.perf().SendTempoPMSG(0, 1000.0);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  // 999 bars at 1000 bpm last 999 × 4 × 60 / 1000 s = 239.76 s.
  rig.Skip(std::size_t(239.0 * kRate));
  EXPECT_TRUE(rig.perf().IsPlaying());
  rig.Skip(std::size_t(1.0 * kRate));
  EXPECT_FALSE(rig.perf().IsPlaying());
}

}  // namespace
}  // namespace quellwyn::accompaniment::testing
