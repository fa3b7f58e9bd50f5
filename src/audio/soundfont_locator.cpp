// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/soundfont_locator.h"

#include <cstdlib>
#include <fstream>

namespace quellwyn::audio {

std::vector<std::string> SoundFontCandidates() {
  std::vector<std::string> paths;
  if (const char* own = std::getenv("QUELLWYN_SOUNDFONT"); own && *own) {
    // A chosen font replaces the search: falling back silently would hide a wrong path.
    paths.emplace_back(own);
    return paths;
  }
  const std::string dir = "/usr/share/sounds/sf2/";
  for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"})
    paths.push_back(dir + name);
  return paths;
}

std::string FindSoundFont() {
  for (const auto& path : SoundFontCandidates()) {
    if (std::ifstream(path, std::ios::binary).good()) return path;
  }
  return {};
}

}  // namespace quellwyn::audio
