// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A SoundFont seen through a filter that keeps only some of its presets. The accompaniment's
// synth plays the drum kits of the General MIDI font and nothing else; parsing that font whole
// would cost it some 10 MB of preset tables it never uses. The subset is the same file with a
// smaller preset table (pdta) laid over its end: sample data and instruments stay where they
// are, so FluidSynth reads the samples from the file itself, now and when it loads them later.

#include <fluidsynth/types.h>

#include <functional>
#include <string>

namespace quellwyn::accompaniment {

using PresetFilter = std::function<bool(int bank, int program)>;

// Reads the preset tables of the SoundFont at `path` and makes the subset of the presets `keep`
// accepts; synths given a loader from NewSoundFontSubsetLoader then read `path` as that subset.
// The name stays the file's own, so that FluidSynth's sample cache shares the samples with
// synths that load the whole file. Returns false, registering nothing, when the file cannot be
// read as a SoundFont whose preset tables come last. A subset stays registered for the rest of
// the process, since FluidSynth opens the file again whenever it loads samples.
bool RegisterSoundFontSubset(const std::string& path, const PresetFilter& keep);

// A FluidSynth loader that opens the registered subsets, and fails on any other file so that the
// synth's default loader takes it. The synth owns it once added with fluid_synth_add_sfloader.
fluid_sfloader_t* NewSoundFontSubsetLoader(fluid_settings_t* settings);

}  // namespace quellwyn::accompaniment
