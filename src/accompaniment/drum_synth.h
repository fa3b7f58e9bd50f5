// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The accompaniment's own FluidSynth instance. Everything that loads samples (SoundFonts, kit
// selection on the spare channels) happens in the constructor, on the calling thread, before the
// synth is handed to the audio thread. After that only the audio thread touches it, so FluidSynth's
// API lock is switched off and the audio thread never waits for anyone.

#include <array>
#include <string>
#include <vector>

#include "accompaniment/soundfont_lookup.h"
#include "base/midi_messages.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace quellwyn::accompaniment {

// A drum kit as the synth really plays it.
struct Kit {
  int sfontId = -1;
  int bank = -1;
  int program = -1;
  bool standIn = false;  // the requested kit was missing and this one takes its place

  bool Valid() const { return sfontId >= 0; }
  bool operator==(const Kit&) const = default;
};

class DrumSynth {
 public:
  static constexpr int kDrumChannel = midi::kDrumChannel;
  static constexpr int kBlock = 64;  // FluidSynth's own block: the finest timing it gives

  // Loads the fonts and the kits in `kitPrograms` (bank 128) at `sampleRate`. Without any usable
  // SoundFont the synth stays silent (HasSound() false) but every call still works.
  DrumSynth(const SoundFontSet& fonts, const std::vector<int>& kitPrograms, double sampleRate);
  ~DrumSynth();
  DrumSynth(const DrumSynth&) = delete;
  DrumSynth& operator=(const DrumSynth&) = delete;

  bool HasSound() const { return synth_ != nullptr && mainFont_ >= 0; }

  // The loaded kit that plays for bank/program: the kit itself, its stand-in, or (for a kit that
  // was not loaded at construction) the Standard kit. Any thread; reads construction-time data.
  Kit KitFor(int bank, int program) const;
  // Whether the main font, as this synth read it, offers bank/program: only the kits and their
  // stand-ins are read of it.
  bool MainFontHas(int bank, int program) const {
    return HasSound() && PresetExists(mainFont_, bank, program);
  }

  // Audio thread only.
  void SelectKit(const Kit& kit) noexcept;
  Kit PlayingKit() const noexcept;  // what fluid_synth_get_channel_preset reports for the drums
  void NoteOn(int key, int velocity) noexcept;
  void NoteOff(int key) noexcept;
  void AllSoundsOff() noexcept;
  void RenderBlock(float* left, float* right) noexcept;  // kBlock frames, overwrites

 private:
  struct LoadedKit {
    int requestedBank;
    int requestedProgram;
    Kit kit;
  };

  Kit Resolve(int bank, int program, const std::vector<Kit>& taken) const;
  bool PresetExists(int sfontId, int bank, int program) const;
  bool SelectOn(int channel, const Kit& kit);

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int mainFont_ = -1;
  std::vector<int> fonts_;  // main first, then the extras
  std::vector<LoadedKit> kits_;
};

}  // namespace quellwyn::accompaniment
