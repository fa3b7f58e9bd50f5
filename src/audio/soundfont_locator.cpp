// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/soundfont_locator.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quellwyn::audio {

// Lists the SoundFont paths to try and picks the first that opens for reading. The overloads
// without arguments pass on the environment value, null when unset; null and empty both lead to
// the search in the folder.
std::vector<std::string> SoundFontCandidates(const char* chosen, const std::string& folder) {
  if (chosen != nullptr && *chosen != '\0') return {chosen};
  std::vector<std::string> paths;
  for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"})
    paths.push_back(folder + "/" + name);
  return paths;
}

std::vector<std::string> SoundFontCandidates() {
  return SoundFontCandidates(std::getenv("QUELLWYN_SOUNDFONT"));
}

std::string FindSoundFont(const char* chosen, const std::string& folder) {
  for (const auto& path : SoundFontCandidates(chosen, folder)) {
    std::error_code error;
    // The error code keeps a failed lookup from throwing, and opening the file also rules out one
    // without read permission.
    if (std::filesystem::is_regular_file(path, error) &&
        std::ifstream(path, std::ios::binary).good())
      return path;
  }
  return {};
}

std::string FindSoundFont() {
  return FindSoundFont(std::getenv("QUELLWYN_SOUNDFONT"));
}

}  // namespace quellwyn::audio
