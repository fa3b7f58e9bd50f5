// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/riff_reader.h"

#include "accompaniment/music_error.h"
#include "accompaniment/music_file_format.h"

namespace quellwyn::accompaniment {
namespace {

// Turns the raw bytes of a RIFF file into chunks that are views into the caller's buffer, so that
// buffer must outlive them. ReadRiffFile checks the 12-byte header and yields the top chunk,
// ReadChildren splits a RIFF or LIST chunk into its direct children without going deeper, and a
// ChunkCursor then reads one chunk's fields in order. Integers are put together low byte first,
// whatever the byte order of the host. ReadU32 checks no bounds itself: its callers make sure of
// four bytes first.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
         std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing past U+10FFFF. Only such a name reads back as the same bytes once the interface has
// turned it into text, so a band chosen from the list by its name is found again.
bool IsUtf8(std::span<const std::uint8_t> text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t lead = text[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // `extra` counts the continuation bytes, `lowest` is the smallest code that needs this length:
    // C0 80 decodes to 0, below 0x80, and is refused as overlong.
    std::size_t extra;
    std::uint32_t code, lowest;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1Fu, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0Fu, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07u, lowest = 0x10000;
    } else {
      return false;
    }
    // The sequence takes extra + 1 bytes, so having just `extra` left is already too few.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
      code = code << 6 | (text[i + k] & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Takes the low byte first, which is the order in the file; unprintable bytes become '?' so that a
// damaged id can still stand in a message.
std::string FourCcText(std::uint32_t id) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = char((id >> (8 * i)) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

RiffChunk ReadRiffFile(std::span<const std::uint8_t> file, std::uint32_t form) {
  if (file.size() < 12) {
    throw DataFileFault("文件只有 " + std::to_string(file.size()) + " 字节，太短，不是 RIFF 文件");
  }
  if (ReadU32(file, 0) != format::kRiff) throw DataFileFault("文件开头不是 RIFF 标记");
  // Held in 64 bits so that adding 8 or 9 cannot wrap for a size near 2^32.
  const std::uint64_t declared = ReadU32(file, 4);
  if (declared + 8 > file.size()) {
    throw DataFileFault("文件被截断：头部声明 " + std::to_string(declared + 8) +
                        " 字节，实际只有 " + std::to_string(file.size()) + " 字节");
  }
  // One byte beyond the declared end is tolerated: a header that declares 100 fits a file of 108
  // or 109 bytes.
  if (declared + 8 < file.size() && declared + 9 != file.size()) {
    throw DataFileFault("文件长度与头部不符：头部声明 " + std::to_string(declared + 8) +
                        " 字节，实际有 " + std::to_string(file.size()) + " 字节");
  }
  // The declared size includes the four bytes of the form type; below 4 the subtraction for `data`
  // would wrap.
  if (declared < 4) throw DataFileFault("RIFF 头部声明的长度太小");
  const std::uint32_t kind = ReadU32(file, 8);
  if (kind != form) {
    throw DataFileFault("文件类型应为 " + FourCcText(form) + "，实际为 " + FourCcText(kind));
  }
  RiffChunk riff;
  riff.id = format::kRiff;
  riff.listKind = kind;
  riff.offset = 0;
  riff.dataOffset = 12;
  riff.data = file.subspan(12, std::size_t(declared - 4));
  return riff;
}

std::vector<RiffChunk> ReadChildren(const RiffChunk& parent) {
  std::vector<RiffChunk> children;
  const std::span<const std::uint8_t> bytes = parent.data;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t at = parent.dataOffset + pos;
    if (bytes.size() - pos < 8) {
      throw DataFileFault("第 " + std::to_string(at) + " 字节处的块头不完整");
    }
    RiffChunk chunk;
    chunk.id = ReadU32(bytes, pos);
    chunk.offset = at;
    const std::uint64_t size = ReadU32(bytes, pos + 4);
    // Compared by subtraction, which cannot wrap because the 8 header bytes are known to be there.
    if (size > bytes.size() - pos - 8) {
      throw DataFileFault("第 " + std::to_string(at) + " 字节处的块“" + FourCcText(chunk.id) +
                          "”声明长度 " + std::to_string(size) + "，超出了它所在的范围");
    }
    chunk.data = bytes.subspan(pos + 8, std::size_t(size));
    chunk.dataOffset = at + 8;
    if (chunk.id == format::kList) {
      if (size < 4) {
        throw DataFileFault("第 " + std::to_string(at) + " 字节处的 LIST 块太短");
      }
      chunk.listKind = ReadU32(chunk.data, 0);
      // Only the view loses the list type; `size` keeps its full value, since the step to the next
      // chunk needs it.
      chunk.data = chunk.data.subspan(4);
      chunk.dataOffset += 4;
    }
    children.push_back(chunk);
    // A chunk of 5 bytes advances by 14. If the last chunk lacks its pad byte, `pos` lands one
    // past the end and the loop still stops.
    pos += 8 + std::size_t(size) + std::size_t(size % 2);  // pad byte of odd chunks
  }
  return children;
}

// Called before `pos_` moves, so `pos_` never passes the end and the subtraction in Remaining
// cannot wrap.
void ChunkCursor::Need(std::size_t size) const {
  if (Remaining() < size) {
    throw DataFileFault("块“" + FourCcText(chunk_.id) + "”（第 " + std::to_string(chunk_.offset) +
                        " 字节处）比它的内容所需的短");
  }
}

std::uint8_t ChunkCursor::U8() {
  Need(1);
  return chunk_.data[pos_++];
}

std::uint16_t ChunkCursor::U16() {
  Need(2);
  const std::uint16_t v = std::uint16_t(chunk_.data[pos_] | chunk_.data[pos_ + 1] << 8);
  pos_ += 2;
  return v;
}

std::uint32_t ChunkCursor::U32() {
  Need(4);
  const std::uint32_t v = ReadU32(chunk_.data, pos_);
  pos_ += 4;
  return v;
}

void ChunkCursor::Bytes(std::uint8_t* out, std::size_t size) {
  Need(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = chunk_.data[pos_ + i];
  pos_ += size;
}

// Takes everything up to the chunk's end: a trailing zero byte would stay in the name, and an
// empty rest gives an empty string, which callers must judge.
std::string ChunkCursor::RestAsText(std::size_t maxBytes) {
  if (Remaining() > maxBytes) {
    throw DataFileFault("第 " + std::to_string(chunk_.offset) + " 字节处的名称太长");
  }
  const std::span<const std::uint8_t> rest = chunk_.data.subspan(pos_);
  if (!IsUtf8(rest)) {
    throw DataFileFault("第 " + std::to_string(chunk_.offset) +
                        " 字节处的名称不是有效的 UTF-8 文本");
  }
  std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
  pos_ = chunk_.data.size();
  return text;
}

}  // namespace quellwyn::accompaniment
