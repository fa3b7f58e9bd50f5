// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quellwyn::accompaniment::gen {

// Builds a RIFF byte image: chunks nest, and each chunk's size is patched in when it closes.
class RiffWriter {
 public:
  void BeginChunk(std::uint32_t id);
  void BeginList(std::uint32_t outerId, std::uint32_t kind);  // "RIFF"/"LIST" + form type
  void EndChunk();

  void U8(std::uint8_t v);
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void Bytes(const std::uint8_t* data, std::size_t size);
  void Text(const std::string& s);

  // All chunks must be closed.
  const std::vector<std::uint8_t>& Image() const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;  // offsets of the size fields of the open chunks
};

}  // namespace quellwyn::accompaniment::gen
