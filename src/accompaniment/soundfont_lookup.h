// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace quellwyn::accompaniment {

// The SoundFonts the accompaniment synth loads: `main` is the General MIDI font, `extras` are
// loaded on top of it for the kits the main font lacks (FluidR3_GS carries the SFX kit).
struct SoundFontSet {
  std::string main;
  std::vector<std::string> extras;
};

// The piano's General MIDI font (audio::FindSoundFont: QUELLWYN_SOUNDFONT, `overridePath`, when
// set, else the first of Debian's fonts in `folder`), and FluidR3_GS.sf2 of `folder` as an extra
// when it exists. An empty `main` means no SoundFont: the engine is silent.
SoundFontSet FindSoundFonts(const char* overridePath,
                            const std::string& folder = "/usr/share/sounds/sf2");

// FindSoundFonts with the QUELLWYN_SOUNDFONT environment value.
SoundFontSet FindSoundFontsFromEnvironment();

}  // namespace quellwyn::accompaniment
