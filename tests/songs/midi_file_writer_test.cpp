// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/midi_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "songs/midi_bytes.h"
#include "songs/piece_lists.h"
#include "songs/read_piece.h"

namespace quellwyn::songs {
namespace {

Piece ReadBack(const std::vector<std::uint8_t>& bytes) {
  PieceOrError result = ReadMidiFile(bytes);
  if (const ReadError* error = std::get_if<ReadError>(&result)) {
    ADD_FAILURE() << "refused: " << error->why;
    return {};
  }
  return std::get<Piece>(std::move(result));
}

PieceNote Note(int key, std::int64_t start, std::int64_t length, Hand hand, int channel = 0,
               int velocity = 80) {
  PieceNote n;
  n.key = key;
  n.startTick = start;
  n.lengthTicks = length;
  n.hand = hand;
  n.channel = channel;
  n.velocity = velocity;
  return n;
}

// What a MIDI file holds of a note: the track is the writer's, not the piece's.
void ExpectSameNotes(const Piece& read, const Piece& written) {
  ASSERT_EQ(read.notes.size(), written.notes.size());
  for (std::size_t i = 0; i < read.notes.size(); ++i) {
    PieceNote expected = written.notes[i];
    expected.track = read.notes[i].track;
    EXPECT_EQ(read.notes[i], expected) << "note " << i << ", key " << expected.key;
  }
}

// Two hands with a chord, a key struck again right after it ends, drums and a third part; a
// tempo change, signatures changing, programs; notes written sorted as the reader gives them.
Piece Minuet() {
  Piece piece;
  piece.title = "小步舞曲";
  piece.ticksPerQuarter = 480;
  piece.notes = {
      Note(15, 0, 10, Hand::kOther, 9, 100),   Note(27, 0, 1440, Hand::kLeft, 1, 60),
      Note(46, 0, 480, Hand::kRight, 0, 90),   Note(50, 0, 480, Hand::kRight, 0, 90),
      Note(46, 480, 480, Hand::kRight, 0, 70), Note(39, 960, 480, Hand::kOther, 2, 50),
      Note(48, 960, 240, Hand::kRight),        Note(30, 1440, 2880, Hand::kLeft, 1, 127),
      Note(51, 1440, 1, Hand::kRight, 0, 1),   Note(53, 3000, 1320, Hand::kRight),
  };
  piece.tempos = {{0, 600000}, {1440, 750000}};
  piece.times = {{0, 3, 4}, {2880, 6, 8}};
  piece.keys = {{0, -1, false}, {1440, 3, true}};
  piece.endTick = 4320;
  piece.programs[0] = 0;
  piece.programs[1] = 32;
  piece.programs[2] = 48;
  return piece;
}

TEST(WriteMidiFile, RoundTripsThroughTheReader) {
  const Piece piece = Minuet();
  const Piece read = ReadBack(WriteMidiFile(piece));
  ExpectSameNotes(read, piece);
  EXPECT_EQ(read.title, piece.title);
  EXPECT_EQ(read.ticksPerQuarter, 480);
  EXPECT_EQ(testing::TemposOf(read), testing::TemposOf(piece));
  EXPECT_EQ(testing::TimesOf(read), testing::TimesOf(piece));
  EXPECT_EQ(testing::KeysOf(read), testing::KeysOf(piece));
  EXPECT_EQ(read.endTick, piece.endTick);
  EXPECT_TRUE(
      std::equal(std::begin(read.programs), std::end(read.programs), std::begin(piece.programs)));
}

TEST(WriteMidiFile, OneHandAloneStaysThatHand) {
  // A left hand alone is one named track: it is not split at middle C when read back.
  Piece piece;
  piece.notes = {Note(20, 0, 480, Hand::kLeft), Note(60, 480, 480, Hand::kLeft)};
  piece.tempos = {{0, 500000}};
  piece.times = {{0, 4, 4}};
  piece.keys = {{0, 0, false}};
  piece.endTick = 1920;
  const Piece read = ReadBack(WriteMidiFile(piece));
  ExpectSameNotes(read, piece);
}

TEST(WriteMidiFile, AFileReadWrittenAndReadAgainIsTheSame) {
  using testing::MidiFile;
  using testing::Track;
  // Hands by pitch and a split track, as a file without names gives them.
  const Piece first = ReadBack(
      MidiFile(1, 96,
               {Track().Tempo(0, 400000).Time(0, 2, 2).End(),
                Track().On(0, 0, 72).On(0, 0, 55).Off(96, 0, 72).Off(0, 0, 55).On(0, 0, 74).End(96),
                Track().On(0, 1, 40).Off(192, 1, 40).End()}));
  ASSERT_EQ(first.notes.size(), 4u);
  const Piece second = ReadBack(WriteMidiFile(first));
  ExpectSameNotes(second, first);
  EXPECT_EQ(second.endTick, first.endTick);
}

TEST(WriteMidiFile, ScalesTicksAboveWhatTheFormatHolds) {
  Piece piece;
  piece.ticksPerQuarter = 65536;
  piece.notes = {Note(39, 65536, 32768, Hand::kRight), Note(30, 0, 1, Hand::kLeft)};
  piece.endTick = 65536 * 4;
  const Piece read = ReadBack(WriteMidiFile(piece));
  EXPECT_EQ(read.ticksPerQuarter, 32767);
  ASSERT_EQ(read.notes.size(), 2u);
  EXPECT_EQ(read.notes[0].startTick, 0);
  EXPECT_EQ(read.notes[0].lengthTicks, 1);  // never shorter than a tick
  EXPECT_EQ(read.notes[1].startTick, 32767);
  EXPECT_EQ(read.notes[1].lengthTicks, 16384);
}

}  // namespace
}  // namespace quellwyn::songs
