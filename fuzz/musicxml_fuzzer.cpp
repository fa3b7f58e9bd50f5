// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a MusicXML file, read as the practice window reads one. A file is either refused with
// a reason or gives a piece that keeps every promise of piece.h (piece_check.h).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "piece_check.h"
#include "songs/read_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::songs;
  const PieceOrError read =
      ReadMusicXml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (const ReadError* error = std::get_if<ReadError>(&read)) {
    FUZZ_CHECK(!error->why.empty());
    return 0;
  }
  CheckPiece(std::get<Piece>(read));
  return 0;
}
