// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/drum_synth.h"

#include "accompaniment/soundfont_subset.h"

#include <fluidsynth.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace quellwyn::accompaniment {
namespace {

constexpr int kDrumBank = 128;

// Played in place of a kit that no loaded font has, in this order: kits the band table does not
// use, then melodic percussion (pitched woodblocks, taiko, toms, synth drums), which still plays a
// drum pattern recognisably but sounds plainly unlike any kit.
constexpr std::pair<int, int> kStandIns[] = {{128, 25}, {128, 40}, {0, 115},
                                             {0, 116},  {0, 117},  {0, 118}};

bool IsDrumPreset(int bank, int program) {
  if (bank == kDrumBank) return true;
  return std::any_of(std::begin(kStandIns), std::end(kStandIns), [&](const auto& standIn) {
    return standIn.first == bank && standIn.second == program;
  });
}

}  // namespace

DrumSynth::DrumSynth(const SoundFontSet& fonts, const std::vector<int>& kitPrograms,
                     double sampleRate) {
  settings_ = new_fluid_settings();
  if (settings_ == nullptr) return;
  fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
  // Only the samples of selected presets are kept in memory.
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  // After construction only the audio thread calls the synth: no API lock, no waiting on it.
  fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
  // Dry kits: a stop is silent at once, and the shared stream has its own room on the piano.
  fluid_settings_setint(settings_, "synth.reverb.active", 0);
  fluid_settings_setint(settings_, "synth.chorus.active", 0);
  // The busiest groove holds 48 voices at once (hits ring for two seconds): 128 leaves room
  // enough, and each voice fewer is 10 kB less memory.
  fluid_settings_setint(settings_, "synth.polyphony", 128);
  fluid_settings_setnum(settings_, "synth.gain", 0.3);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr || fonts.main.empty()) return;

  // Of the main font only the kits and the stand-ins are read (see IsDrumPreset).
  if (RegisterSoundFontSubset(fonts.main, IsDrumPreset))
    fluid_synth_add_sfloader(synth_, NewSoundFontSubsetLoader(settings_));
  mainFont_ = fluid_synth_sfload(synth_, fonts.main.c_str(), 0);
  if (mainFont_ < 0) return;
  fonts_.push_back(mainFont_);
  for (const std::string& extra : fonts.extras) {
    const int id = fluid_synth_sfload(synth_, extra.c_str(), 0);
    if (id >= 0) fonts_.push_back(id);
  }

  // Every kit is selected on a spare channel of its own and stays there, so its samples stay
  // loaded and switching the drum channel to it later is cheap enough for the audio thread.
  std::vector<Kit> taken;
  int spare = 0;
  for (int program : kitPrograms) {
    if (spare == kDrumChannel) ++spare;
    if (spare >= fluid_synth_count_midi_channels(synth_)) break;
    const Kit kit = Resolve(kDrumBank, program, taken);
    if (!kit.Valid() || !SelectOn(spare, kit)) continue;
    ++spare;
    taken.push_back(kit);
    kits_.push_back({kDrumBank, program, kit});
  }
  if (!kits_.empty()) SelectOn(kDrumChannel, kits_.front().kit);
}

DrumSynth::~DrumSynth() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

bool DrumSynth::PresetExists(int sfontId, int bank, int program) const {
  fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, sfontId);
  return font != nullptr && fluid_sfont_get_preset(font, bank, program) != nullptr;
}

Kit DrumSynth::Resolve(int bank, int program, const std::vector<Kit>& taken) const {
  for (int id : fonts_) {
    if (PresetExists(id, bank, program)) return {id, bank, program, false};
  }
  for (const auto& [standInBank, standInProgram] : kStandIns) {
    for (int id : fonts_) {
      if (!PresetExists(id, standInBank, standInProgram)) continue;
      const Kit candidate{id, standInBank, standInProgram, true};
      const bool used = std::any_of(taken.begin(), taken.end(), [&](const Kit& k) {
        return k.bank == candidate.bank && k.program == candidate.program;
      });
      if (!used) return candidate;
    }
  }
  return {};
}

bool DrumSynth::SelectOn(int channel, const Kit& kit) {
  if (fluid_synth_program_select(synth_, channel, kit.sfontId, kit.bank, kit.program) != FLUID_OK) {
    return false;
  }
  // FluidSynth may quietly fall back to another preset: believe only what the channel reports.
  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, channel);
  return preset != nullptr && fluid_preset_get_banknum(preset) == kit.bank &&
         fluid_preset_get_num(preset) == kit.program;
}

Kit DrumSynth::KitFor(int bank, int program) const {
  for (const LoadedKit& loaded : kits_) {
    if (loaded.requestedBank == bank && loaded.requestedProgram == program) return loaded.kit;
  }
  return kits_.empty() ? Kit{} : kits_.front().kit;
}

void DrumSynth::SelectKit(const Kit& kit) noexcept {
  if (!HasSound() || !kit.Valid()) return;
  fluid_synth_program_select(synth_, kDrumChannel, kit.sfontId, kit.bank, kit.program);
}

Kit DrumSynth::PlayingKit() const noexcept {
  if (!HasSound()) return {};
  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, kDrumChannel);
  if (preset == nullptr) return {};
  Kit kit;
  kit.bank = fluid_preset_get_banknum(preset);
  kit.program = fluid_preset_get_num(preset);
  for (const LoadedKit& loaded : kits_) {
    if (loaded.kit.bank == kit.bank && loaded.kit.program == kit.program) return loaded.kit;
  }
  kit.sfontId = 0;
  return kit;
}

void DrumSynth::NoteOn(int key, int velocity) noexcept {
  if (HasSound()) fluid_synth_noteon(synth_, kDrumChannel, key, velocity);
}

void DrumSynth::NoteOff(int key) noexcept {
  if (HasSound()) fluid_synth_noteoff(synth_, kDrumChannel, key);
}

void DrumSynth::AllSoundsOff() noexcept {
  if (HasSound()) fluid_synth_all_sounds_off(synth_, kDrumChannel);
}

void DrumSynth::RenderBlock(float* left, float* right) noexcept {
  if (!HasSound()) {
    std::fill(left, left + kBlock, 0.0f);
    std::fill(right, right + kBlock, 0.0f);
    return;
  }
  fluid_synth_write_float(synth_, kBlock, left, 0, 1, right, 0, 1);
}

}  // namespace quellwyn::accompaniment
