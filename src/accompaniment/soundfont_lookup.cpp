// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/soundfont_lookup.h"

#include <cstdlib>
#include <filesystem>

#include "audio/soundfont_locator.h"

namespace quellwyn::accompaniment {
namespace {

// Chooses the main SoundFont through the audio locator and adds the folder's GS font if it is a
// regular file; an error in that test counts as no file instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

SoundFontSet FindSoundFonts(const char* overridePath, const std::string& folder) {
  SoundFontSet set;
  set.main = audio::FindSoundFont(overridePath, folder);
  const std::string gs = folder + "/FluidR3_GS.sf2";
  // Without a main font the extra is left out too.
  if (!set.main.empty() && IsFile(gs)) set.extras.push_back(gs);
  return set;
}

SoundFontSet FindSoundFontsFromEnvironment() {
  return FindSoundFonts(std::getenv("QUELLWYN_SOUNDFONT"));
}

}  // namespace quellwyn::accompaniment
