// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a MIDI file opened by the learner. Any file may be refused, with a message; a piece
// read must be one the practice window can trust: notes on the 88 keys, sorted, of positive
// length, the drums no hand, the tempo map and signatures sorted from tick 0, the end on a bar
// line after the last note, within the length limits. Written back by the MIDI writer and read
// again, it must give the same notes, signatures, programs, title and end, wherever a MIDI file
// can hold them (no two notes of one key sounding at once on one channel of one hand).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "songs/midi_file_reader.h"
#include "songs/midi_file_writer.h"

namespace {

using namespace quellwyn::songs;

template <typename Event>
void CheckFromTickZero(const std::vector<Event>& events) {
  FUZZ_CHECK(!events.empty() && events.front().tick == 0);
  for (std::size_t i = 1; i < events.size(); ++i) FUZZ_CHECK(events[i - 1].tick < events[i].tick);
}

std::int64_t CheckNotes(const Piece& piece) {
  FUZZ_CHECK(!piece.notes.empty());
  std::int64_t lastEnd = 0;
  for (std::size_t i = 0; i < piece.notes.size(); ++i) {
    const PieceNote& n = piece.notes[i];
    FUZZ_CHECK(n.key >= 0 && n.key < 88);
    FUZZ_CHECK(n.velocity >= 1 && n.velocity <= 127);
    FUZZ_CHECK(n.startTick >= 0 && n.lengthTicks > 0);
    FUZZ_CHECK(n.channel >= 0 && n.channel < 16);
    FUZZ_CHECK(n.track >= 0 && n.track < kMaxMidiTracks);
    FUZZ_CHECK(n.channel != 9 || n.hand == Hand::kOther);
    if (i > 0) {
      const PieceNote& p = piece.notes[i - 1];
      FUZZ_CHECK(std::tie(p.startTick, p.key) <= std::tie(n.startTick, n.key));
    }
    lastEnd = std::max(lastEnd, n.startTick + n.lengthTicks);
  }
  return lastEnd;
}

void CheckPiece(const Piece& piece) {
  FUZZ_CHECK(piece.ticksPerQuarter > 0);
  const std::int64_t lastEnd = CheckNotes(piece);
  CheckFromTickZero(piece.tempos);
  CheckFromTickZero(piece.times);
  CheckFromTickZero(piece.keys);
  for (const TempoChange& t : piece.tempos) FUZZ_CHECK(t.microsPerQuarter > 0);
  for (const TimeSignature& t : piece.times) {
    FUZZ_CHECK(t.beats > 0 && t.beatType >= 1 && t.beatType <= 32 &&
               (t.beatType & (t.beatType - 1)) == 0);
  }
  for (const KeySignature& k : piece.keys) FUZZ_CHECK(k.fifths >= -7 && k.fifths <= 7);
  for (const int program : piece.programs) FUZZ_CHECK(program >= -1 && program < 128);
  FUZZ_CHECK(lastEnd / piece.ticksPerQuarter <= kMaxPieceQuarters);
  FUZZ_CHECK(TempoMap(piece).SecondsAt(lastEnd) <= kMaxPieceSeconds);
  // The end is the first bar line at or after the last note's end.
  const std::vector<std::int64_t> bars = BarStarts(piece);
  FUZZ_CHECK(piece.endTick >= lastEnd);
  FUZZ_CHECK(bars.size() < 2 || bars[bars.size() - 2] < lastEnd);
}

// Whether two notes of one key sound at once on one channel of one hand: the writer puts them on
// one track, where the second note-on ends the first.
bool HasOverlap(std::vector<PieceNote> notes) {
  std::sort(notes.begin(), notes.end(), [](const PieceNote& a, const PieceNote& b) {
    return std::tie(a.hand, a.channel, a.key, a.startTick) <
           std::tie(b.hand, b.channel, b.key, b.startTick);
  });
  for (std::size_t i = 1; i < notes.size(); ++i) {
    const PieceNote& p = notes[i - 1];
    const PieceNote& n = notes[i];
    if (std::tie(p.hand, p.channel, p.key) == std::tie(n.hand, n.channel, n.key) &&
        n.startTick < p.startTick + p.lengthTicks) {
      return true;
    }
  }
  return false;
}

void CheckRoundTrip(const Piece& piece) {
  const MidiFileReading again = ReadMidiFileCounted(WriteMidiFile(piece));
  const Piece* read = std::get_if<Piece>(&again.piece);
  FUZZ_CHECK(read != nullptr);
  FUZZ_CHECK(again.notesOffKeyboard == 0);
  CheckPiece(*read);
  FUZZ_CHECK(read->title == piece.title);
  FUZZ_CHECK(
      std::equal(std::begin(read->programs), std::end(read->programs), std::begin(piece.programs)));
  auto times = [](const Piece& p) {
    std::vector<std::tuple<std::int64_t, int, int>> list;
    for (const TimeSignature& t : p.times) list.emplace_back(t.tick, t.beats, t.beatType);
    return list;
  };
  auto keys = [](const Piece& p) {
    std::vector<std::tuple<std::int64_t, int, bool>> list;
    for (const KeySignature& k : p.keys) list.emplace_back(k.tick, k.fifths, k.minor);
    return list;
  };
  FUZZ_CHECK(times(*read) == times(piece));
  FUZZ_CHECK(keys(*read) == keys(piece));
  if (HasOverlap(piece.notes)) return;
  FUZZ_CHECK(read->endTick == piece.endTick);
  // Notes of one start and key keep the order of their tracks, which the writer chose: compared
  // as sets, without the track.
  auto sorted = [](std::vector<PieceNote> notes) {
    for (PieceNote& n : notes) n.track = 0;
    std::sort(notes.begin(), notes.end(), [](const PieceNote& a, const PieceNote& b) {
      return std::tie(a.startTick, a.key, a.hand, a.channel, a.lengthTicks, a.velocity) <
             std::tie(b.startTick, b.key, b.hand, b.channel, b.lengthTicks, b.velocity);
    });
    return notes;
  };
  FUZZ_CHECK(sorted(read->notes) == sorted(piece.notes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MidiFileReading reading = ReadMidiFileCounted({data, size});
  if (const ReadError* error = std::get_if<ReadError>(&reading.piece)) {
    FUZZ_CHECK(!error->why.empty());
    return 0;
  }
  const Piece& piece = std::get<Piece>(reading.piece);
  CheckPiece(piece);
  CheckRoundTrip(piece);
  return 0;
}
