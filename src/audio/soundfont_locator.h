// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace quellwyn::audio {

// The Debian package that brings the General MIDI sounds, named in the message shown without it.
inline constexpr const char* kSoundFontPackage = "fluid-soundfont-gm";
// Where Debian's SoundFont packages put their fonts.
inline constexpr const char* kSoundFontFolder = "/usr/share/sounds/sf2";

// Where the General MIDI SoundFont is looked for, in order: `chosen` alone when it is set (the
// QUELLWYN_SOUNDFONT value: a chosen font replaces the search, since falling back silently
// would hide a wrong path), else Debian's alternative default-GM.sf2, then the two fonts Debian
// ships, in `folder`.
std::vector<std::string> SoundFontCandidates(const char* chosen,
                                             const std::string& folder = kSoundFontFolder);
// The same with the QUELLWYN_SOUNDFONT environment value.
std::vector<std::string> SoundFontCandidates();

// The first candidate that is a readable file, or empty.
std::string FindSoundFont(const char* chosen, const std::string& folder = kSoundFontFolder);
std::string FindSoundFont();

}  // namespace quellwyn::audio
