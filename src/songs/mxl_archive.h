// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "songs/read_piece.h"

// The score inside a compressed MusicXML file (.mxl): a zip archive whose META-INF/container.xml
// names the score's file. Read by our own bounds-checked code from the archive's directory; only
// the files it needs are inflated, and nothing is written anywhere.
namespace quellwyn::songs {

// The most a score may inflate to, whatever the archive says: the MusicXML reader takes no more
// than a file of this size.
inline constexpr std::size_t kMaxScoreBytes = std::size_t(kMaxPieceFileBytes);
// container.xml lists a few files; more than this is no container.
inline constexpr std::size_t kMaxContainerBytes = 1024 * 1024;

using ScoreOrError = std::variant<std::string, ReadError>;

// The score's text: the first rootfile of container.xml that is MusicXML, or without
// container.xml the first .musicxml or .xml file at the top of the archive. Stored and deflated
// files are read, their CRC-32 checked; encrypted, ZIP64 and multi-disk archives are refused.
ScoreOrError ExtractMxlScore(std::span<const std::uint8_t> archive);

}  // namespace quellwyn::songs
