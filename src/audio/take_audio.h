// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "recording/take_export.h"

// The saved take rendered to a sound file, offline, by the synth the piano plays through.
namespace quellwyn::audio {

// After its last note the take is rendered until the sound has stayed below hearing this long,
inline constexpr int kTakeSilenceMs = 300;
// or, for an instrument that never fades (an organ), until this long after the last note
// starts; the last moments of that are faded out so the file does not end on a click.
inline constexpr int kTakeTailLimitMs = 15000;
inline constexpr int kTakeFadeMs = 200;

// The libsndfile format for `path`'s extension, whatever its case: .wav is 16-bit PCM, .flac
// 16-bit, .ogg Vorbis. Nothing for any other.
std::optional<int> SoundFileFormat(const QString& path);

// Renders `notes` on `program` (0..127) as playback sounds them: each note starts at its time at
// velocity 127, the previous one stops then, the last rings out. 48 kHz stereo, with the
// SoundFont at `soundFontPath` and the piano's own synth settings. The file is written whole or
// not at all (recording::WriteFileWhole). Returns an empty string, or why there is no file.
QString RenderTake(const QString& path, const std::vector<recording::TakeNote>& notes, int program,
                   const std::string& soundFontPath);

}  // namespace quellwyn::audio
