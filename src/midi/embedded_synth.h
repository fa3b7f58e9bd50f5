#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "midi/audio_source.h"

namespace quellwyn::midi {

// The built-in General MIDI synthesizer behind device -1. Short messages come from the
// interface thread through FluidSynth's thread-safe calls; the audio thread only renders.
class EmbeddedSynth final : public AudioSource {
 public:
  // Makes the synth and loads the SoundFont at `soundFontPath` on a thread of its own, so that
  // the program can go on starting meanwhile; it renders silence until then. An empty or
  // unreadable path leaves a silent synth.
  explicit EmbeddedSynth(const std::string& soundFontPath);
  ~EmbeddedSynth() override;
  EmbeddedSynth(const EmbeddedSynth&) = delete;
  EmbeddedSynth& operator=(const EmbeddedSynth&) = delete;

  bool hasSoundFont();

  // Plays one MIDI channel message (status in bits 0-7). The first one waits for the SoundFont,
  // so no note is lost to a font still loading.
  void send(std::uint32_t message);
  // Silences everything at once, as a device does when it is closed.
  void allSoundsOff();

  void render(float* left, float* right, int frames) noexcept override;

 private:
  void* settings_ = nullptr;  // fluid_settings_t
  void finishLoading();

  std::atomic<void*> synth_ = nullptr;  // fluid_synth_t, made on the loading thread
  int fontId_ = -1;
  std::jthread loader_;
};

// FluidSynth reports every missing driver and font on stderr; the program tells the user itself.
void SilenceFluidSynthLog();

}  // namespace quellwyn::midi
