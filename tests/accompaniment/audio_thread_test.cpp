// SPDX-License-Identifier: GPL-3.0-or-later
// The accompaniment and the piano synth share one stream whose audio thread renders while the
// interface thread sends notes, changes bands, tempo, groove and volume, starts and stops the
// rhythm and finally closes the engine down. Run under ThreadSanitizer by scripts/sanitize.sh,
// this is where a data race between the two threads shows; in a normal build it checks that the
// stream keeps sounding through it all and that the engine's published state stays consistent.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "accompaniment/data_file_installer.h"
#include "accompaniment/music_engine.h"
#include "audio/audio_stream.h"
#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"
#include "support/audio_measure.h"

namespace quellwyn::accompaniment {
namespace {

using namespace std::chrono_literals;
using ::quellwyn::testing::WavPeakAfter;

TEST(AudioThread, InterfaceCallsRaceTheRenderingThreadSafely) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString wav = dir.filePath("stream.wav");
  ASSERT_EQ(setenv("QUELLWYN_AUDIO_FILE", wav.toLocal8Bit().constData(), 1), 0);
  ASSERT_TRUE(InstallDataFiles(dir.path()).Ok());

  audio::SilenceFluidSynthLog();
  audio::AudioStream stream;
  audio::EmbeddedSynth piano(audio::FindSoundFont());
  ASSERT_TRUE(piano.hasSoundFont()) << "the General MIDI SoundFont is installed by the set-up";
  ASSERT_TRUE(stream.attach(&piano));
  ASSERT_EQ(stream.driverName(), "wav");

  // As at start-up: the engine's synth loads on another thread and Init takes it over.
  MusicEngine engine;
  engine.PreloadSynth();
  auto perf = engine.DirectMusicPerformanceCreate(&stream);
  auto loader = engine.DirectMusicLoaderCreate();
  perf->Init();
  perf->SetPort();
  const auto style = loader->LoadStyle(dir.filePath("Dsty.X"));
  const auto rhythm = loader->LoadSegment(dir.filePath("Dsgt.X"));
  std::shared_ptr<Band> band = style->GetBand(style->GetBandName(style->GetBandCount() - 1));
  perf->PlaySegment(band->CreateSegment(), 0);
  perf->PlaySegment(rhythm, 0);

  bool sawPlaying = false;
  MusicTime last = 0;
  for (int round = 0; round < 150; ++round) {  // about 1.5 s of interface work
    const int key = 20 + round % 40;
    piano.send(midi::NoteOnMessage(21, key, 100, 0));
    if (round % 15 == 0) {
      band = style->GetBand(style->GetBandName(round / 15 % style->GetBandCount()));
      perf->PlaySegment(band->CreateSegment(), 0);
    }
    if (round % 10 == 3) {
      perf->SendTempoPMSG(perf->GetMusicTime(), 60 + round * 7 % 400);
    }
    if (round % 12 == 5) perf->SetMasterGrooveLevel(round % 13 * 8 + 1);
    if (round % 9 == 7) perf->SetMasterVolume(round % 2 == 0 ? -600 : 0);
    if (round % 50 == 30) perf->Stop(rhythm, 0);
    if (round % 50 == 45) perf->PlaySegment(rhythm, 0);
    std::this_thread::sleep_for(10ms);
    piano.send(midi::NoteOffMessage(21, key, 0));

    sawPlaying = sawPlaying || perf->IsPlaying();
    const MusicTime now = perf->GetMusicTime();
    EXPECT_GE(now, last) << "music time went backwards in round " << round;
    last = now;
  }
  EXPECT_TRUE(sawPlaying);
  EXPECT_GT(last, 0) << "the audio thread advanced the music";
  EXPECT_EQ(perf->DroppedCommands(), 0) << "the audio thread keeps the queue drained";

  // The engine leaves the stream while it runs; the piano plays on, then leaves too.
  perf->CloseDown();
  piano.send(midi::NoteOnMessage(21, 39, 127, 0));
  std::this_thread::sleep_for(200ms);
  stream.detach(&piano);
  stream.close();
  unsetenv("QUELLWYN_AUDIO_FILE");

  EXPECT_GT(WavPeakAfter(wav, 0.0, audio::AudioMixer::kSampleRate), 1000)
      << "the stream carried sound";
}

}  // namespace
}  // namespace quellwyn::accompaniment
