// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The accompaniment's music engine. MusicEngine is the root object: it creates the performance
// and the loader, as the platform object of the engine it replaces did.
//
//   MusicEngine dx;                                         // SoundFonts from the environment
//   auto perf = dx.DirectMusicPerformanceCreate(&mixer);    // mixer may be null: silent
//   auto loader = dx.DirectMusicLoaderCreate();
//   perf->Init();  perf->SetPort();                         // every kit is loaded at Init
//   auto style = loader->LoadStyle(folder + "Dsty.X");      // throws MusicEngineError
//   auto rhythm = loader->LoadSegment(folder + "Dsgt.X");
//   n = style->GetBandCount(); style->GetBandName(n - 1 - k) lists the bands in file order
//   band = style->GetBand(name);
//   perf->PlaySegment(band->CreateSegment(), 0);            // apply a band
//   perf->PlaySegment(rhythm, 0);  perf->Stop(rhythm, 0);   // time 0: at once
//   perf->SendTempoPMSG(perf->GetMusicTime(), t);
//   perf->SetMasterGrooveLevel(i * 8 + 1);  perf->SetMasterVolume(MasterVolumeForLevel(level));
//   perf->CloseDown();

#include <exception>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "accompaniment/loader.h"
#include "accompaniment/music_error.h"
#include "accompaniment/music_objects.h"
#include "accompaniment/performance.h"
#include "accompaniment/soundfont_lookup.h"
#include "accompaniment/volume_level.h"
#include "audio/background_loading.h"

namespace quellwyn::accompaniment {

class MusicEngine {
 public:
  MusicEngine() : fonts_(FindSoundFontsFromEnvironment()) {}
  explicit MusicEngine(SoundFontSet fonts) : fonts_(std::move(fonts)) {}

  // Starts loading the performance's synth on another thread, so that the program can build its
  // window meanwhile; the performance created next takes it over at Init.
  void PreloadSynth() {
    if (preloaded_.valid()) return;
    std::promise<std::unique_ptr<DrumSynth>> synth;
    preloaded_ = synth.get_future();
    // An engine destroyed while the start-up still holds the loading back does not wait for it;
    // the performance that took the future then never asks for it.
    preloader_ = std::jthread([fonts = fonts_,
                               synth = std::move(synth)](std::stop_token stop) mutable {
      if (!audio::WaitUntilBackgroundLoadingMayStart(stop)) return;
      try {
        synth.set_value(LoadDrumSynth(fonts));
      } catch (...) {
        synth.set_exception(std::current_exception());  // Init reports it, as a load in place would
      }
      audio::ReturnFreedLoadingMemory();
    });
  }

  std::unique_ptr<Performance> DirectMusicPerformanceCreate(audio::AudioMixer* mixer) {
    if (preloaded_.valid())
      return std::make_unique<Performance>(mixer, fonts_, std::move(preloaded_));
    return std::make_unique<Performance>(mixer, fonts_);
  }
  std::unique_ptr<Loader> DirectMusicLoaderCreate() const { return std::make_unique<Loader>(); }

 private:
  SoundFontSet fonts_;
  std::future<std::unique_ptr<DrumSynth>> preloaded_;
  std::jthread preloader_;
};

}  // namespace quellwyn::accompaniment
