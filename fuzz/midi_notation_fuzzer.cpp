// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a MIDI file opened by the learner and set on the grid for the staff and 简谱: whatever
// the file's times, keys and ticks, the setting keeps its promises (tests/notation/
// written_checks.h), the numbered notation is drawn from it, and the grand staff engraves every
// bar (engraving_check.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engraving_check.h"
#include "fuzz_check.h"
#include "notation/grid_setting.h"
#include "notation/numbered_notation.h"
#include "notation/written_checks.h"
#include "songs/read_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn;
  const songs::PieceOrError read = songs::ReadMidiFile({data, size});
  const songs::Piece* piece = std::get_if<songs::Piece>(&read);
  if (piece == nullptr) return 0;
  const notation::WrittenPiece written = notation::SetOnGrid(*piece);
  const std::string fault = notation::WrittenFault(written);
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
  FUZZ_CHECK(fault.empty());
  for (const notation::WrittenStaff& staff : written.staves) {
    const notation::NumberedStaff numbered = notation::ToNumbered(staff);
    FUZZ_CHECK(numbered.bars.size() == staff.bars.size());
    FUZZ_CHECK(!notation::NumberedText(numbered).empty());
  }
  if (!written.staves[0].bars.empty()) fuzz::CheckEngraving(written, {});
  return 0;
}
