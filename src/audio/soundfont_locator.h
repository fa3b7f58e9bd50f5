// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace quellwyn::audio {

// The Debian package that brings the General MIDI sounds, named in the message shown without it.
inline constexpr const char* kSoundFontPackage = "fluid-soundfont-gm";

// Where the General MIDI SoundFont is looked for, in order: QUELLWYN_SOUNDFONT, then Debian's
// alternative default-GM.sf2, then the two fonts Debian ships.
std::vector<std::string> SoundFontCandidates();

// The first candidate that is a readable file, or empty.
std::string FindSoundFont();

}  // namespace quellwyn::audio
