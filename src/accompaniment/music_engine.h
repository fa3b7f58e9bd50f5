#pragma once

// The accompaniment's music engine. MusicEngine is the root object: it creates the performance
// and the loader, as the platform object of the engine it replaces did.
//
//   MusicEngine dx;                                         // SoundFonts from the environment
//   auto perf = dx.DirectMusicPerformanceCreate(&mixer);    // mixer may be null: silent
//   auto loader = dx.DirectMusicLoaderCreate();
//   perf->Init();  perf->SetPort(-1, 4);  perf->SetMasterAutoDownload(true);
//   auto style = loader->LoadStyle(folder + "Dsty.X");      // throws MusicEngineError
//   auto rhythm = loader->LoadSegment(folder + "Dsgt.X");

#include <memory>

#include "accompaniment/loader.h"
#include "accompaniment/music_error.h"
#include "accompaniment/music_objects.h"
#include "accompaniment/performance.h"
#include "accompaniment/soundfont_lookup.h"

namespace quellwyn::accompaniment {

class MusicEngine {
 public:
  MusicEngine() : fonts_(FindSoundFontsFromEnvironment()) {}
  explicit MusicEngine(SoundFontSet fonts) : fonts_(std::move(fonts)) {}

  std::unique_ptr<Performance> DirectMusicPerformanceCreate(midi::AudioMixer* mixer) const {
    return std::make_unique<Performance>(mixer, fonts_);
  }
  std::unique_ptr<Loader> DirectMusicLoaderCreate() const { return std::make_unique<Loader>(); }

 private:
  SoundFontSet fonts_;
};

}  // namespace quellwyn::accompaniment
