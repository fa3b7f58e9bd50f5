// SPDX-License-Identifier: GPL-3.0-or-later
// Every songbook piece set from its MusicXML and from a MIDI file of it, exact and as a player
// would play it: the MIDI setting must write what the file writes, its spelling by the key
// included (the songbook spells as the key and the notes' motion ask).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "notation/grid_setting.h"
#include "notation/written_checks.h"
#include "notation/written_text.h"
#include "songs/midi_file_writer.h"
#include "songs/read_piece.h"
#include "songs/songbook.h"

namespace quellwyn::notation {
namespace {

using songs::Piece;
using songs::PieceNote;

// The written notes without their spelling: keys, values, ties, rests, bar by bar.
std::string RhythmText(const WrittenStaff& staff) {
  std::string text;
  for (const WrittenBar& bar : staff.bars) {
    text += '|';
    for (const WrittenEvent& e : bar.events) {
      text += ' ' + std::to_string(e.start) + ':';
      for (const WrittenKey& k : e.keys) text += std::to_string(k.key) + ',';
      text += std::to_string(UnitsOf(e.duration)) + (e.tieToNext ? "~" : "");
    }
  }
  return text;
}

Piece ThroughMidi(const Piece& piece) {
  songs::PieceOrError read = songs::ReadMidiFile(songs::WriteMidiFile(piece));
  if (auto* error = std::get_if<songs::ReadError>(&read)) ADD_FAILURE() << error->why;
  return std::get<Piece>(read);
}

Piece Scaled(Piece piece, int factor) {
  piece.ticksPerQuarter *= factor;
  for (PieceNote& n : piece.notes) {
    n.startTick *= factor;
    n.lengthTicks *= factor;
  }
  for (auto& t : piece.tempos) t.tick *= factor;
  for (auto& t : piece.times) t.tick *= factor;
  for (auto& k : piece.keys) k.tick *= factor;
  piece.endTick *= factor;
  return piece;
}

// Every note moved by less than a 32nd, early or late; a note that would then overlap the next
// of its key is let go as that one starts, as a player's finger must.
Piece Played(Piece piece, unsigned seed) {
  std::mt19937 random(seed);
  const int most = piece.ticksPerQuarter / 8 - 1;
  std::uniform_int_distribution<int> shift(-most, most);
  for (PieceNote& n : piece.notes)
    n.startTick = std::max<std::int64_t>(0, n.startTick + shift(random));
  std::sort(piece.notes.begin(), piece.notes.end(), [](const PieceNote& a, const PieceNote& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.channel != b.channel) return a.channel < b.channel;
    return a.startTick < b.startTick;
  });
  for (std::size_t i = 0; i + 1 < piece.notes.size(); ++i) {
    PieceNote& n = piece.notes[i];
    const PieceNote& next = piece.notes[i + 1];
    if (next.key == n.key && next.channel == n.channel &&
        n.startTick + n.lengthTicks > next.startTick) {
      n.lengthTicks = next.startTick - n.startTick;
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const PieceNote& a, const PieceNote& b) {
    return a.startTick != b.startTick ? a.startTick < b.startTick : a.key < b.key;
  });
  for (const PieceNote& n : piece.notes) {
    piece.endTick = std::max(piece.endTick, n.startTick + n.lengthTicks);
  }
  return piece;
}

class SongbookRoundTrip : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    songs::PieceOrError read = songs::ReadSongbookPiece(GetParam());
    ASSERT_TRUE(std::holds_alternative<Piece>(read)) << std::get<songs::ReadError>(read).why;
    piece_ = std::get<Piece>(read);
  }
  Piece piece_;
};

TEST_P(SongbookRoundTrip, MidiSetsAsTheFileWrites) {
  const WrittenPiece notated = SetOnGrid(piece_);
  const WrittenPiece fromMidi = SetOnGrid(ThroughMidi(piece_));
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s == 0 ? "treble" : "bass");
    EXPECT_FALSE(notated.staves[s].bars.empty());
    EXPECT_EQ(WrittenFault(notated), "");
    EXPECT_EQ(RhythmText(fromMidi.staves[s]), RhythmText(notated.staves[s]));
    EXPECT_EQ(StaffText(fromMidi.staves[s]), StaffText(notated.staves[s]));
  }
}

TEST_P(SongbookRoundTrip, PlayedOffByLessThanA32ndSetsTheSame) {
  const Piece exact = Scaled(piece_, 480 / piece_.ticksPerQuarter);
  const WrittenPiece notated = SetOnGrid(exact);
  for (unsigned seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(seed);
    const WrittenPiece played = SetOnGrid(ThroughMidi(Played(exact, seed)));
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(RhythmText(played.staves[s]), RhythmText(notated.staves[s])) << "staff " << s + 1;
      EXPECT_EQ(StaffText(played.staves[s]), StaffText(notated.staves[s])) << "staff " << s + 1;
    }
  }
}

std::vector<std::string> SongbookIds() {
  std::vector<std::string> ids;
  for (const songs::SongbookEntry& entry : songs::Songbook()) ids.push_back(entry.id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Songbook, SongbookRoundTrip, testing::ValuesIn(SongbookIds()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace quellwyn::notation
