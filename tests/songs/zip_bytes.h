// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Zip archives written byte by byte for the tests (deflated with zlib), so that a test can say
// exactly what an archive holds, damaged or not: sizes and checksums that lie, flags, methods,
// descriptors after the data.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellwyn::songs::testing {

using Bytes = std::vector<std::uint8_t>;

// A whole note of middle C: the score that the tests pack.
inline constexpr const char* kOneNoteScore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"><part-name>Piano"
    "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes>"
    "<divisions>1</divisions></attributes><note><pitch><step>C</step><octave>4</octave></pitch>"
    "<duration>4</duration></note></measure></part></score-partwise>\n";

inline void AppendLittle(Bytes& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutLittle(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i)
    bytes[at + std::size_t(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::string Deflated(std::string_view data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<const Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One file of an archive; each optional field is written instead of the true value.
struct ZipEntry {
  std::string name = {};
  std::string data = {};
  bool deflate = true;
  std::uint16_t flags = 0;
  // The CRC and sizes after the data, 0 in the file header, as a writer to a pipe does.
  bool descriptor = false;
  std::optional<std::uint16_t> method = {};
  std::optional<std::uint32_t> crc = {};
  std::optional<std::uint32_t> size = {};      // the uncompressed size
  std::optional<std::string> compressed = {};  // the bytes stored
};

struct Zip {
  Bytes bytes;
  std::vector<std::size_t> headerAt;  // each file's header
  std::size_t directoryAt = 0;
  std::size_t endAt = 0;  // the end record
};

inline Zip WriteZip(const std::vector<ZipEntry>& entries, std::string_view comment = {}) {
  struct Fields {
    std::uint16_t flags, method;
    std::uint32_t crc, compressedSize, size;
  };
  Zip zip;
  Bytes& out = zip.bytes;
  auto appendText = [&](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
  auto appendFields = [&](const Fields& f, bool zeros) {
    AppendLittle(out, f.flags, 2);
    AppendLittle(out, f.method, 2);
    AppendLittle(out, 0, 2);     // 00:00
    AppendLittle(out, 0x21, 2);  // 1980-01-01
    AppendLittle(out, zeros ? 0 : f.crc, 4);
    AppendLittle(out, zeros ? 0 : f.compressedSize, 4);
    AppendLittle(out, zeros ? 0 : f.size, 4);
  };
  std::vector<Fields> written;
  for (const ZipEntry& e : entries) {
    const std::string stored = e.compressed ? *e.compressed : e.deflate ? Deflated(e.data) : e.data;
    const auto trueCrc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const Fields f{static_cast<std::uint16_t>(e.flags | (e.descriptor ? 8 : 0)),
                   e.method.value_or(e.deflate ? 8 : 0), e.crc.value_or(trueCrc),
                   static_cast<std::uint32_t>(stored.size()),
                   e.size.value_or(static_cast<std::uint32_t>(e.data.size()))};
    written.push_back(f);
    zip.headerAt.push_back(out.size());
    AppendLittle(out, 0x04034b50, 4);
    AppendLittle(out, 20, 2);  // version 2.0 to extract
    appendFields(f, e.descriptor);
    AppendLittle(out, static_cast<std::uint32_t>(e.name.size()), 2);
    AppendLittle(out, 0, 2);
    appendText(e.name);
    appendText(stored);
    if (e.descriptor) {
      AppendLittle(out, 0x08074b50, 4);
      AppendLittle(out, f.crc, 4);
      AppendLittle(out, f.compressedSize, 4);
      AppendLittle(out, f.size, 4);
    }
  }
  zip.directoryAt = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    AppendLittle(out, 0x02014b50, 4);
    AppendLittle(out, 0x0314, 2);  // made on Unix, version 2.0
    AppendLittle(out, 20, 2);
    appendFields(written[i], false);
    AppendLittle(out, static_cast<std::uint32_t>(entries[i].name.size()), 2);
    out.insert(out.end(), 2 + 2 + 2 + 2 + 4, 0);  // extra, comment, disk, attributes
    AppendLittle(out, static_cast<std::uint32_t>(zip.headerAt[i]), 4);
    appendText(entries[i].name);
  }
  zip.endAt = out.size();
  AppendLittle(out, 0x06054b50, 4);
  out.insert(out.end(), 2 + 2, 0);  // this disk, the directory's disk
  AppendLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
  AppendLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
  AppendLittle(out, static_cast<std::uint32_t>(zip.endAt - zip.directoryAt), 4);
  AppendLittle(out, static_cast<std::uint32_t>(zip.directoryAt), 4);
  AppendLittle(out, static_cast<std::uint32_t>(comment.size()), 2);
  appendText(comment);
  return zip;
}

}  // namespace quellwyn::songs::testing
