// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_builder.h"

#include "accompaniment/music_file_format.h"
#include "riff_writer.h"

namespace quellwyn::accompaniment::gen {
namespace fmt = quellwyn::accompaniment::format;

namespace {

// Turns a StyleSpec or SegmentSpec into the bytes of one RIFF file in memory. Both builders open
// the outer form, write a fixed-width header and a name chunk, then the nested lists, and return
// the writer's image once the chunks are closed. Fields carry no tags of their own, so the order
// and width of the writes are the file layout. The casts narrow without a check, so a value's
// range has to be settled before it gets here.
void NameChunk(RiffWriter& w, const std::string& name) {
  w.BeginChunk(fmt::kName);
  w.Text(name);
  w.EndChunk();
}

}  // namespace

std::vector<std::uint8_t> BuildStyleFile(const StyleSpec& style) {
  RiffWriter w;
  w.BeginList(fmt::kRiff, fmt::kStyleForm);

  w.BeginChunk(fmt::kStyleHeader);
  w.U32(fmt::kVersion);
  w.Bytes(style.guid.data(), style.guid.size());
  w.U16(std::uint16_t(style.beatsPerBar));
  w.U16(std::uint16_t(style.beatUnit));
  w.U32(std::uint32_t(style.tempoHundredths));
  w.U32(fmt::kTicksPerQuarter);
  w.EndChunk();
  NameChunk(w, style.name);

  w.BeginList(fmt::kList, fmt::kBandList);
  for (const BandSpec& band : style.bands) {
    w.BeginChunk(fmt::kBand);
    w.U16(std::uint16_t(band.bank));
    w.U16(std::uint16_t(band.program));
    // The name has no length or terminator; it fills the rest of the chunk, whose size is
    // therefore 4 plus the name's length.
    w.Text(band.name);
    w.EndChunk();
  }
  w.EndChunk();

  w.BeginList(fmt::kList, fmt::kPatternList);
  for (const PatternSpec& pattern : style.patterns) {
    w.BeginList(fmt::kList, fmt::kPattern);
    w.BeginChunk(fmt::kPatternHeader);
    w.U8(std::uint8_t(pattern.grooveLow));
    w.U8(std::uint8_t(pattern.grooveHigh));
    w.U16(std::uint16_t(pattern.bars));
    w.EndChunk();
    NameChunk(w, pattern.name);
    w.BeginChunk(fmt::kNotes);
    // Each note takes 8 bytes: tick 4, key 1, velocity 1 and two zero bytes.
    for (const NoteSpec& note : pattern.notes) {
      w.U32(note.tick);
      w.U8(note.key);
      w.U8(note.velocity);
      w.U16(0);
    }
    w.EndChunk();
    w.EndChunk();
  }
  w.EndChunk();

  w.EndChunk();
  return w.Image();
}

std::vector<std::uint8_t> BuildSegmentFile(const SegmentSpec& segment) {
  RiffWriter w;
  w.BeginList(fmt::kRiff, fmt::kSegmentForm);

  w.BeginChunk(fmt::kSegmentHeader);
  w.U32(fmt::kVersion);
  w.Bytes(segment.guid.data(), segment.guid.size());
  w.U32(std::uint32_t(segment.bars));
  w.U16(std::uint16_t(segment.beatsPerBar));
  w.U16(std::uint16_t(segment.beatUnit));
  w.EndChunk();
  NameChunk(w, segment.name);

  w.BeginList(fmt::kList, fmt::kTrackList);
  w.BeginChunk(fmt::kChordTrack);
  for (const ChordSpec& chord : segment.chords) {
    w.U32(chord.bar);
    w.U8(std::uint8_t(chord.root));
    w.U8(std::uint8_t(chord.quality));
    w.U16(0);
  }
  w.EndChunk();
  w.BeginChunk(fmt::kCommandTrack);
  for (const GrooveSpec& groove : segment.grooves) {
    w.U32(groove.tick);
    w.U8(fmt::kCommandGroove);
    w.U8(std::uint8_t(groove.level));
    w.U16(0);
  }
  w.EndChunk();
  w.BeginChunk(fmt::kStyleTrack);
  for (const StyleRefSpec& ref : segment.styles) {
    w.U32(ref.tick);
    w.Bytes(ref.guid.data(), ref.guid.size());
  }
  w.EndChunk();
  // A band name varies in length, so each reference gets a chunk of its own, whereas the
  // fixed-width style references above share one.
  for (const BandRefSpec& ref : segment.bands) {
    w.BeginChunk(fmt::kBandTrack);
    w.U32(ref.tick);
    w.Text(ref.name);
    w.EndChunk();
  }
  w.EndChunk();

  w.EndChunk();
  return w.Image();
}

}  // namespace quellwyn::accompaniment::gen
