// SPDX-License-Identifier: GPL-3.0-or-later
#include "riff_writer.h"

#include <stdexcept>

namespace quellwyn::accompaniment::gen {

// Appends little-endian fields to one growing byte vector. Opening a chunk writes a zero size and
// pushes its offset on a stack; EndChunk pops the innermost offset and fills the size in, so
// chunks close in reverse order of opening.
void RiffWriter::BeginChunk(std::uint32_t id) {
  U32(id);
  open_.push_back(bytes_.size());
  U32(0);
}

void RiffWriter::BeginList(std::uint32_t outerId, std::uint32_t kind) {
  BeginChunk(outerId);
  U32(kind);
}

void RiffWriter::EndChunk() {
  if (open_.empty()) throw std::logic_error("EndChunk without an open chunk");
  const std::size_t sizeAt = open_.back();
  open_.pop_back();
  // The 4 is the size field itself. Seven content bytes store size 7 and then get one pad byte,
  // which only the enclosing chunks count.
  const std::size_t size = bytes_.size() - sizeAt - 4;
  for (int i = 0; i < 4; ++i) bytes_[sizeAt + i] = std::uint8_t(size >> (8 * i));
  if (size % 2 != 0) bytes_.push_back(0);  // RIFF pads odd chunks to an even length
}

void RiffWriter::U8(std::uint8_t v) {
  bytes_.push_back(v);
}

void RiffWriter::U16(std::uint16_t v) {
  U8(std::uint8_t(v));
  U8(std::uint8_t(v >> 8));
}

void RiffWriter::U32(std::uint32_t v) {
  U16(std::uint16_t(v));
  U16(std::uint16_t(v >> 16));
}

void RiffWriter::Bytes(const std::uint8_t* data, std::size_t size) {
  bytes_.insert(bytes_.end(), data, data + size);
}

void RiffWriter::Text(const std::string& s) {
  Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

const std::vector<std::uint8_t>& RiffWriter::Image() const {
  if (!open_.empty()) throw std::logic_error("RIFF image has open chunks");
  return bytes_;
}

}  // namespace quellwyn::accompaniment::gen
