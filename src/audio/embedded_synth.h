// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_source.h"

namespace quellwyn::audio {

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
  // While no stream runs, a note is dropped, and what sounds when the stream stops is silenced:
  // a note is heard at its time or not at all.
  void streamRunning(bool running) noexcept override;
  // Notes dropped because no stream ran, since the start.
  int droppedNotes() const { return droppedNotes_.load(); }

 private:
  void* settings_ = nullptr;  // fluid_settings_t
  void finishLoading();

  std::atomic<void*> synth_ = nullptr;  // fluid_synth_t, made on the loading thread
  std::atomic<bool> streamRuns_{true};  // a synth rendered by hand, as in a test, always runs
  std::atomic<int> droppedNotes_{0};

  // Silence costs nothing: once the output has stayed below hearing for a while and no message
  // came, the synth is not run until the next message.
  std::atomic<bool> messageSince_{true};
  bool asleep_ = false;  // audio thread only
  int quietFrames_ = 0;  // audio thread only
  std::vector<float> scratchLeft_, scratchRight_;
  int fontId_ = -1;
  std::jthread loader_;
};

// FluidSynth reports every missing driver and font on stderr; the program tells the user itself.
void SilenceFluidSynthLog();

}  // namespace quellwyn::audio
