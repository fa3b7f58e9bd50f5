// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bounds-checked reading of RIFF chunk trees. Every size read from the file is checked against
// the bytes that are really there before it is used, so a damaged file can only fail, never read
// outside its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quellwyn::accompaniment {

struct RiffChunk {
  std::uint32_t id = 0;
  std::span<const std::uint8_t> data;  // for "RIFF"/"LIST": the bytes after the form type
  std::uint32_t listKind = 0;          // form/list type of "RIFF"/"LIST", else 0
  std::size_t offset = 0;              // where the chunk header starts in the file
  std::size_t dataOffset = 0;          // where `data` starts in the file
};

std::string FourCcText(std::uint32_t id);

// The top-level "RIFF" chunk of a file, whose form type must be `form`. Throws DataFileFault.
RiffChunk ReadRiffFile(std::span<const std::uint8_t> file, std::uint32_t form);

// The chunks inside `parent` (a "RIFF" or "LIST" chunk), in file order. Throws DataFileFault.
std::vector<RiffChunk> ReadChildren(const RiffChunk& parent);

// Sequential reads inside one chunk's data. Throws DataFileFault past the end.
class ChunkCursor {
 public:
  explicit ChunkCursor(const RiffChunk& chunk) : chunk_(chunk) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  void Bytes(std::uint8_t* out, std::size_t size);
  // The remaining bytes as a name; throws unless they are well-formed UTF-8 of at most maxBytes.
  std::string RestAsText(std::size_t maxBytes);
  std::size_t Remaining() const { return chunk_.data.size() - pos_; }

 private:
  void Need(std::size_t size) const;

  const RiffChunk& chunk_;
  std::size_t pos_ = 0;
};

}  // namespace quellwyn::accompaniment
