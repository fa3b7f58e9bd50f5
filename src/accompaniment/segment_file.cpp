// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/segment_file.h"

#include <algorithm>

#include "accompaniment/music_error.h"
#include "accompaniment/music_file_format.h"
#include "accompaniment/riff_reader.h"

namespace quellwyn::accompaniment {
namespace {

// Parses a segment file into SegmentData in one pass over the children of its top chunk. The
// header, the name and the track lists may come in any order: flags note what was found and are
// checked only after the loop. Unknown chunks and tracks are skipped, while a bad value in a known
// one throws. The header's fields are read strictly in file order, since the cursor only moves
// forward.
void ReadHeader(const RiffChunk& chunk, SegmentData& segment) {
  ChunkCursor c(chunk);
  const std::uint32_t version = c.U32();
  if (version != format::kVersion) {
    throw DataFileFault("不认识的分段文件版本 " + std::to_string(version));
  }
  c.Bytes(segment.guid.data(), segment.guid.size());
  const std::uint32_t bars = c.U32();
  const std::uint16_t beats = c.U16();
  const std::uint16_t unit = c.U16();
  if (bars < 1 || bars > std::uint32_t(format::kMaxSegmentBars)) {
    throw DataFileFault("分段的小节数 " + std::to_string(bars) + " 无效");
  }
  if (beats != 4 || unit != 4) throw DataFileFault("分段的拍号不是 4/4");
  segment.bars = int(bars);
}

// `haveStyle` is only ever set here, so a further track list cannot undo it; groove commands from
// several tracks add up, and a later band name replaces an earlier one.
void ReadTracks(const RiffChunk& list, SegmentData& segment, bool& haveStyle) {
  for (const RiffChunk& track : ReadChildren(list)) {
    if (track.id == format::kCommandTrack) {
      // Whole records only: each turn of the loop below reads 4 + 1 + 1 + 2 bytes.
      if (track.data.size() % format::kCommandSize != 0) {
        throw DataFileFault("命令轨的长度不是 8 的倍数");
      }
      ChunkCursor c(track);
      while (c.Remaining() > 0) {
        GrooveCommand command;
        command.tick = c.U32();
        const std::uint8_t kind = c.U8();
        const std::uint8_t value = c.U8();
        // Unused, but it must be read to bring the cursor to the next record, also for the
        // commands skipped below.
        c.U16();
        if (kind != format::kCommandGroove) continue;  // other commands do not concern drums
        if (value < 1 || value > 100) {
          throw DataFileFault("命令轨的律动等级 " + std::to_string(value) + " 越界");
        }
        command.level = value;
        segment.grooves.push_back(command);
      }
    } else if (track.id == format::kStyleTrack) {
      // An empty track would pass the multiple test, as 0 divides evenly, so the minimum is tested
      // separately.
      if (track.data.size() < std::size_t(format::kStyleRefSize) ||
          track.data.size() % format::kStyleRefSize != 0) {
        throw DataFileFault("样式轨的长度无效");
      }
      ChunkCursor c(track);
      // Steps over the four bytes in front of the style's guid.
      c.U32();
      c.Bytes(segment.styleGuid.data(), segment.styleGuid.size());
      haveStyle = true;  // one style for the whole segment: later references are ignored
    } else if (track.id == format::kBandTrack) {
      ChunkCursor c(track);
      c.U32();
      segment.bandName = c.RestAsText(format::kMaxNameBytes);
      if (segment.bandName.empty()) throw DataFileFault("乐队轨的乐队名称为空");
    }
    // The chord track ("crdt") and unknown tracks carry nothing the drums need.
  }
}

}  // namespace

SegmentData ParseSegmentFile(std::span<const std::uint8_t> file) {
  const RiffChunk riff = ReadRiffFile(file, format::kSegmentForm);
  SegmentData segment;
  bool haveHeader = false, haveName = false, haveStyle = false;
  for (const RiffChunk& chunk : ReadChildren(riff)) {
    if (chunk.id == format::kSegmentHeader) {
      ReadHeader(chunk, segment);
      haveHeader = true;
    } else if (chunk.id == format::kName) {
      ChunkCursor c(chunk);
      segment.name = c.RestAsText(format::kMaxNameBytes);
      // An empty name counts as missing.
      haveName = !segment.name.empty();
    } else if (chunk.id == format::kList && chunk.listKind == format::kTrackList) {
      ReadTracks(chunk, segment, haveStyle);
    }
  }
  if (!haveHeader) throw DataFileFault("缺少分段头部块“segh”");
  if (!haveName) throw DataFileFault("缺少分段名称块“name”");
  if (!haveStyle) throw DataFileFault("分段没有样式轨，不知道该演奏哪个样式");
  // Stable, so commands on the same tick keep their file order: ticks 768 (level 50), 0 (level
  // 20), 768 (level 70) become 20, 50, 70.
  std::stable_sort(segment.grooves.begin(), segment.grooves.end(),
                   [](const GrooveCommand& a, const GrooveCommand& b) { return a.tick < b.tick; });
  return segment;
}

}  // namespace quellwyn::accompaniment
