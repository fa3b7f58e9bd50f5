// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/style_file.h"

#include <algorithm>

#include "accompaniment/music_error.h"
#include "accompaniment/music_file_format.h"
#include "accompaniment/riff_reader.h"

namespace quellwyn::accompaniment {
namespace {

// Turns the bytes of a RIFF style file into a StyleData, or throws DataFileFault when they break
// the format. ParseStyleFile walks the top-level chunks: ReadHeader and ReadName supply the
// style's own fields, while ReadBand and ReadPattern each build one entry of a list. Whether the
// required chunks were present is checked only after a walk, so they may come in any order.
std::string ReadName(const RiffChunk& chunk) {
  ChunkCursor cursor(chunk);
  std::string name = cursor.RestAsText(format::kMaxNameBytes);
  if (name.empty()) throw DataFileFault("第 " + std::to_string(chunk.offset) + " 字节处的名称为空");
  return name;
}

// Fields are taken in file order, as each read moves the cursor on. A fault can leave `style` half
// filled, but the exception also discards the local StyleData in ParseStyleFile, so no caller sees
// it.
void ReadHeader(const RiffChunk& chunk, StyleData& style) {
  ChunkCursor c(chunk);
  const std::uint32_t version = c.U32();
  if (version != format::kVersion) {
    throw DataFileFault("不认识的样式文件版本 " + std::to_string(version));
  }
  c.Bytes(style.guid.data(), style.guid.size());
  style.beatsPerBar = c.U16();
  style.beatUnit = c.U16();
  const std::uint32_t tempoHundredths = c.U32();
  const std::uint32_t ppq = c.U32();
  if (style.beatsPerBar != 4 || style.beatUnit != 4) {
    throw DataFileFault("样式的拍号不是 4/4");
  }
  // The file holds the tempo in hundredths: 12050 becomes 120.5, and 100000, the highest accepted,
  // becomes 1000.
  if (tempoHundredths == 0 || tempoHundredths > 100000) {
    throw DataFileFault("样式的速度 " + std::to_string(tempoHundredths / 100) + " 不合理");
  }
  if (ppq != format::kTicksPerQuarter) {
    throw DataFileFault("样式的时间分辨率应为每拍 768，实际为 " + std::to_string(ppq));
  }
  style.tempo = tempoHundredths / 100.0;
}

BandData ReadBand(const RiffChunk& chunk) {
  if (chunk.id != format::kBand) {
    throw DataFileFault("乐队列表里有不认识的块“" + FourCcText(chunk.id) + "”");
  }
  ChunkCursor c(chunk);
  BandData band;
  band.bank = c.U16();
  band.program = c.U16();
  // MIDI's own ranges: 14 bits for a bank, 7 for a program.
  if (band.bank > 16383 || band.program > 127) {
    throw DataFileFault("第 " + std::to_string(chunk.offset) + " 字节处的乐队音色编号越界");
  }
  // The name has no length field; it is what remains of the chunk, so both numbers must be
  // consumed first.
  band.name = c.RestAsText(format::kMaxNameBytes);
  if (band.name.empty())
    throw DataFileFault("第 " + std::to_string(chunk.offset) + " 字节处的乐队没有名称");
  return band;
}

PatternData ReadPattern(const RiffChunk& list) {
  PatternData pattern;
  bool haveHeader = false, haveName = false, haveNotes = false;
  const RiffChunk* notes = nullptr;
  // Held in a local because `notes` points into it until the hits have been read.
  const auto children = ReadChildren(list);
  for (const RiffChunk& chunk : children) {
    if (chunk.id == format::kPatternHeader) {
      ChunkCursor c(chunk);
      pattern.grooveLow = c.U8();
      pattern.grooveHigh = c.U8();
      pattern.bars = c.U16();
      haveHeader = true;
    } else if (chunk.id == format::kName) {
      pattern.name = ReadName(chunk);
      haveName = true;
    } else if (chunk.id == format::kNotes) {
      // Only remembered here: checking the hits needs the bar count, whose header may come later.
      // If a chunk is repeated, the last one counts.
      notes = &chunk;
      haveNotes = true;
    }
  }
  const std::string where = "第 " + std::to_string(list.offset) + " 字节处的节奏型";
  if (!haveHeader || !haveName || !haveNotes) throw DataFileFault(where + "缺少头部、名称或音符块");
  // Both ends are inclusive and may be equal, so a pattern can serve a single groove level from 1
  // to 100.
  if (pattern.grooveLow < 1 || pattern.grooveHigh > 100 || pattern.grooveLow > pattern.grooveHigh) {
    throw DataFileFault(where + "“" + pattern.name + "”的律动范围无效");
  }
  if (pattern.bars < 1 || pattern.bars > format::kMaxPatternBars) {
    throw DataFileFault(where + "“" + pattern.name + "”的小节数无效");
  }
  if (notes->data.size() % format::kNoteSize != 0) {
    throw DataFileFault(where + "“" + pattern.name + "”的音符块长度不是 8 的倍数");
  }
  // The first tick past the pattern's end; a hit must start before it.
  const std::uint32_t length = std::uint32_t(pattern.bars) * kTicksPerBar;
  ChunkCursor c(*notes);
  // Exact, since a remainder was refused above. An empty chunk gives 0 and a pattern without hits,
  // which is accepted.
  const std::size_t count = notes->data.size() / format::kNoteSize;
  pattern.hits.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    DrumHit hit;
    hit.tick = c.U32();
    hit.key = c.U8();
    hit.velocity = c.U8();
    // Two bytes of the record that are not used; reading them brings the cursor to the next one (4
    // + 1 + 1 + 2 = 8).
    c.U16();
    if (hit.tick >= length || hit.key > 127 || hit.velocity == 0 || hit.velocity > 127) {
      throw DataFileFault(where + "“" + pattern.name + "”的第 " + std::to_string(i + 1) +
                          " 个音符无效");
    }
    // Equal ticks are allowed, so drums can sound together. The order matters because the binary
    // search below relies on it.
    if (!pattern.hits.empty() && hit.tick < pattern.hits.back().tick) {
      throw DataFileFault(where + "“" + pattern.name + "”的音符没有按时间排序");
    }
    pattern.hits.push_back(hit);
  }
  // One entry more than there are bars, so the hits of bar b are those from barFirst[b] up to, not
  // including, barFirst[b + 1], for the last bar too. Two hits in the first of two bars and one in
  // the second give 0, 2, 3; a bar without hits has two equal entries.
  pattern.barFirst.resize(std::size_t(pattern.bars) + 1);
  for (int bar = 0; bar <= pattern.bars; ++bar) {
    const std::uint32_t start = std::uint32_t(bar) * kTicksPerBar;
    pattern.barFirst[std::size_t(bar)] = std::uint32_t(
        std::lower_bound(pattern.hits.begin(), pattern.hits.end(), start,
                         [](const DrumHit& h, std::uint32_t t) { return h.tick < t; }) -
        pattern.hits.begin());
  }
  return pattern;
}

}  // namespace

// A repeated header or name replaces the earlier one, but a repeated band or pattern list adds to
// the entries already read.
StyleData ParseStyleFile(std::span<const std::uint8_t> file) {
  const RiffChunk riff = ReadRiffFile(file, format::kStyleForm);
  StyleData style;
  bool haveHeader = false, haveName = false, haveBands = false, havePatterns = false;
  for (const RiffChunk& chunk : ReadChildren(riff)) {
    if (chunk.id == format::kStyleHeader) {
      ReadHeader(chunk, style);
      haveHeader = true;
    } else if (chunk.id == format::kName) {
      style.name = ReadName(chunk);
      haveName = true;
    } else if (chunk.id == format::kList && chunk.listKind == format::kBandList) {
      for (const RiffChunk& band : ReadChildren(chunk)) {
        // Tested before the entry is parsed, and against the total so far, so several lists
        // together cannot pass the limit.
        if (style.bands.size() >= std::size_t(format::kMaxBands)) {
          throw DataFileFault("乐队太多");
        }
        style.bands.push_back(ReadBand(band));
      }
      haveBands = true;
    } else if (chunk.id == format::kList && chunk.listKind == format::kPatternList) {
      for (const RiffChunk& pattern : ReadChildren(chunk)) {
        if (pattern.id != format::kList || pattern.listKind != format::kPattern) {
          throw DataFileFault("节奏型列表里有不认识的块“" + FourCcText(pattern.id) + "”");
        }
        if (style.patterns.size() >= std::size_t(format::kMaxPatterns)) {
          throw DataFileFault("节奏型太多");
        }
        style.patterns.push_back(ReadPattern(pattern));
      }
      havePatterns = true;
    }
    // Unknown chunks are skipped, so later versions may add to the file.
  }
  if (!haveHeader) throw DataFileFault("缺少样式头部块“styh”");
  if (!haveName) throw DataFileFault("缺少样式名称块“name”");
  // A list that is present but empty is refused as well, so a returned style has at least one band
  // and one pattern.
  if (!haveBands || style.bands.empty()) throw DataFileFault("样式里没有乐队");
  if (!havePatterns || style.patterns.empty()) throw DataFileFault("样式里没有节奏型");
  return style;
}

}  // namespace quellwyn::accompaniment
