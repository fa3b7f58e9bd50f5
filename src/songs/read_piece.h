// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "songs/piece.h"

namespace quellwyn::songs {

// Why a file could not be read, in the words the learner reads after "无法打开乐曲：" (UTF-8,
// Simplified Chinese, naming the fault: "不是 MIDI 文件", "文件在第 3 音轨中途结束", ...).
struct ReadError {
  std::string why;
};

using PieceOrError = std::variant<Piece, ReadError>;

// Files larger than this are refused before they are read.
inline constexpr std::int64_t kMaxPieceFileBytes = 16 * 1024 * 1024;

// A Standard MIDI File, type 0 or 1 (a .kar is one); type 2 is refused. Hands: by track names
// (right/left, RH/LH, 右手/左手), else of two tracks with notes the higher is the right hand,
// else one track is split at middle C; channel 10 is never a hand.
PieceOrError ReadMidiFile(std::span<const std::uint8_t> bytes);

// A MusicXML score-partwise document, uncompressed. What the file writes is kept: spelling,
// voices, staves, fingers; tied notes become one sounding note. Staff 1 of the first two-staff
// part is the right hand and staff 2 the left; without one, a lone part is split at middle C and
// of two parts the higher is the right hand; other parts are kOther. score-timewise is read too.
PieceOrError ReadMusicXml(std::string_view xml);

// A compressed MusicXML file (.mxl): the zip archive's score (mxl_archive.h), read as above.
PieceOrError ReadCompressedMusicXml(std::span<const std::uint8_t> bytes);

// Which reader a file's name asks for, by its ending (case ignored).
enum class PieceFileKind { kNone, kMidi, kMusicXml, kCompressedMusicXml };
PieceFileKind PieceFileKindOf(const std::string& path);

// A file by its name's ending (.mid .midi .kar, .musicxml .xml, .mxl; case ignored), with the size
// limit; a path the file system cannot read gives its own message.
PieceOrError ReadPieceFile(const std::string& path);

}  // namespace quellwyn::songs
