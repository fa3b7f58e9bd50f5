// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The performance: plays segments on the accompaniment's own synth and mixes them into the shared
// audio stream after its master volume. Its operations keep the names of the engine they stand in
// for. All of them are called from the interface thread; render() runs on the audio thread.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "accompaniment/drum_synth.h"
#include "accompaniment/music_objects.h"
#include "accompaniment/soundfont_lookup.h"
#include "audio/audio_source.h"

namespace quellwyn::accompaniment {

class EngineCore;

using MusicTime = std::int64_t;  // ticks, 768 per quarter note

// The accompaniment's synth with its fonts and all the band kits loaded: the slow part of Init,
// which may run on any thread.
std::unique_ptr<DrumSynth> LoadDrumSynth(const SoundFontSet& fonts);

class Performance final : public audio::AudioSource {
 public:
  static constexpr double kSampleRate = audio::AudioMixer::kSampleRate;

  // `mixer` may be null: the performance is then silent unless something calls render() itself
  // (offline rendering in tests and benchmarks).
  Performance(audio::AudioMixer* mixer, SoundFontSet fonts);
  // The same with its synth already loading on another thread; Init takes it when ready.
  Performance(audio::AudioMixer* mixer, SoundFontSet fonts,
              std::future<std::unique_ptr<DrumSynth>> synth);
  ~Performance() override;
  Performance(const Performance&) = delete;
  Performance& operator=(const Performance&) = delete;

  // Loads the synth and every kit on the calling thread, or, for a synth already loading on
  // another thread, leaves it to finish there: the first call that needs it waits for it. A band
  // applied before then takes effect when it is ready. Throws if called twice.
  void Init();
  // Attaches to the audio stream. When no stream can be opened the performance stays silent and
  // still accepts every call.
  void SetPort();

  // A rhythm segment starts as the primary segment at `time` (0 or a past time: at once),
  // replacing one that plays; a band segment applies its kit at once. The kind of segment says
  // which, so the call takes no flags.
  void PlaySegment(const std::shared_ptr<Segment>& segment, MusicTime time);
  // Stops `segment` (null: everything) at `time` (0 or a past time: at once).
  void Stop(const std::shared_ptr<Segment>& segment, MusicTime time);
  MusicTime GetMusicTime() const;
  // The tempo from music time `time` on. 0 holds the music still; values above 2000 are capped.
  void SendTempoPMSG(MusicTime time, double tempo);
  // Added to the segment's own groove level (sum clamped to 1..100) from the next bar on.
  void SetMasterGrooveLevel(int level);
  // Hundredths of a dB: -10000 or less is silence, 0 is unchanged, capped at +2500 (limited).
  void SetMasterVolume(int hundredthsDb);
  // Detaches from the stream and releases the synth. Later calls throw.
  void CloseDown();

  // The audio callback; tests and benchmarks call it directly for offline rendering when the
  // performance was created without a mixer.
  void render(float* left, float* right, int frames) noexcept override;
  // A rhythm keeps its clock running between hits, so the stream must not pause under it.
  bool keepsStreamRunning() const noexcept override;

  // Takes over a synth still loading on another thread, waiting for it. The start-up never
  // needs to; the diagnostics below do, after Init, when the synth was preloaded.
  void WaitForSynth();
  // Diagnostics: the kit the drum channel really plays (as FluidSynth reports it after the last
  // kit change rendered), whether a rhythm plays, whether any SoundFont was loaded (false
  // before the synth is taken over).
  Kit PlayingKit() const;
  bool IsPlaying() const;
  bool HasSound() const;
  // Commands lost to a full queue: none while an audio thread drains it.
  int DroppedCommands() const { return droppedCommands_; }
  // The kit that plays for a band's bank and program (the stand-in when the fonts lack it).
  Kit KitFor(int bank, int program) const;

 private:
  void RequireOpen(const char* operation) const;
  // The audio-thread half, created (and attached, once SetPort asked for it) when the synth has
  // loaded; waits for a synth still loading.
  EngineCore& Core();
  void RequireSynth(const char* operation) const;
  bool SynthReady() const;
  void Post(const struct EngineCommand& command);
  void Retain(std::shared_ptr<const void> data);

  audio::AudioMixer* mixer_;
  SoundFontSet fonts_;
  std::future<std::unique_ptr<DrumSynth>> loading_;
  std::unique_ptr<DrumSynth> synth_;
  std::unique_ptr<EngineCore> core_;
  bool initialised_ = false;
  bool portWanted_ = false;
  std::optional<std::pair<int, int>> pendingBand_;  // bank and program
  bool attached_ = false;
  bool closed_ = false;
  int droppedCommands_ = 0;
  // Everything the audio thread may still read, kept until close-down.
  std::vector<std::shared_ptr<const void>> retained_;
};

}  // namespace quellwyn::accompaniment
