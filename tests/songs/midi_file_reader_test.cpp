// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "songs/midi_bytes.h"
#include "songs/midi_file_reader.h"
#include "songs/piece_lists.h"

namespace quellwyn::songs {
namespace {

using testing::Bytes;
using testing::KeysOf;
using testing::MidiFile;
using testing::TemposOf;
using testing::TimesOf;
using testing::Track;

// A piece the test expects to read; a failure shows the reader's message.
Piece Read(const Bytes& bytes) {
  PieceOrError result = ReadMidiFile(bytes);
  if (const ReadError* error = std::get_if<ReadError>(&result)) {
    ADD_FAILURE() << "refused: " << error->why;
    return {};
  }
  return std::get<Piece>(std::move(result));
}

struct NoteOf {
  int key;
  std::int64_t start;
  std::int64_t length;
  Hand hand;
  bool operator==(const NoteOf&) const = default;
};

std::vector<NoteOf> NotesOf(const Piece& piece) {
  std::vector<NoteOf> notes;
  for (const PieceNote& n : piece.notes)
    notes.push_back({n.key, n.startTick, n.lengthTicks, n.hand});
  return notes;
}

void PrintTo(const NoteOf& n, std::ostream* out) {
  *out << "{key " << n.key << ", " << n.start << "+" << n.length << ", hand " << int(n.hand) << "}";
}

// One note of middle C in an otherwise well-formed type 1 file: the base of the damaged files.
Track OneNote() {
  return std::move(Track().On(0, 0, 60).Off(480, 0, 60).End());
}

Bytes WithLength(Bytes bytes, std::size_t at, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(length >> (8 * (3 - i)));
  return bytes;
}

TEST(ReadMidiFile, RefusesADamagedFileNamingTheFault) {
  const Bytes good = MidiFile(1, 480, {OneNote()});
  Bytes tooBig(std::size_t(kMaxPieceFileBytes) + 1, 0);
  std::copy(good.begin(), good.end(), tooBig.begin());
  Bytes manyNotes = MidiFile(0, 1, 96, {});
  {
    // Running status keeps each note at three bytes, so a million notes fit in 3 MB.
    Track t;
    t.On(0, 0, 40);
    for (int i = 0; i < kMaxPieceNotes; ++i) t.Raw(1, {40 + i % 40, 80});
    const Bytes chunk = t.Chunk();
    manyNotes.insert(manyNotes.end(), chunk.begin(), chunk.end());
  }
  const struct Case {
    const char* name;
    Bytes bytes;
    std::string why;
  } cases[] = {
      {"empty", {}, "不是 MIDI 文件"},
      {"a RIFF file", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D'}, "不是 MIDI 文件"},
      {"over 16 MB", tooBig, "文件太大（超过 16 MB）"},
      {"header cut short", Bytes(good.begin(), good.begin() + 10), "文件在文件头中途结束"},
      {"header length past the end", WithLength(good, 4, 0xFFFFFFF0u), "文件在文件头中途结束"},
      {"header too short", WithLength(good, 4, 2), "不是 MIDI 文件"},
      {"type 2", MidiFile(2, 480, {OneNote()}),
       "不支持类型 2 的 MIDI 文件（其中每个音轨是一首独立的乐曲）"},
      {"type 5", MidiFile(5, 480, {OneNote()}), "未知的 MIDI 文件类型 5"},
      {"no tracks", MidiFile(1, 0, 480, {}), "文件中没有音轨"},
      {"thousands of tracks", MidiFile(1, 3000, 480, {OneNote().Chunk()}),
       "音轨太多（文件有 3000 条，最多 256 条）"},
      {"division 0", MidiFile(1, 0, {OneNote()}), "文件头中的时间单位为 0"},
      {"SMPTE at 23 frames", MidiFile(1, 0xE928, {OneNote()}), "文件头中的 SMPTE 时间单位不对"},
      {"SMPTE with 0 ticks a frame", MidiFile(1, 0xE700, {OneNote()}),
       "文件头中的 SMPTE 时间单位不对"},
      {"a track claiming 2 GB", MidiFile(1, 1, 480, {OneNote().ChunkClaiming(0x7FFFFFFFu)}),
       "文件在第 1 音轨中途结束"},
      {"a track cut short", Bytes(good.begin(), good.end() - 3), "文件在第 1 音轨中途结束"},
      {"a track header cut short", Bytes(good.begin(), good.begin() + 18),
       "文件在第 1 音轨中途结束"},
      {"fewer tracks than the header says", MidiFile(1, 2, 480, {OneNote().Chunk()}),
       "文件在第 2 音轨之前结束"},
      {"an event past its track's end",
       MidiFile(1, 480, {Track().On(0, 0, 60).Raw(480, {0x80, 60})}),
       "第 1 音轨在一个事件中途结束"},
      {"a meta event claiming a huge length",
       MidiFile(1, 480, {Track().Raw(0, {0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'})}),
       "第 1 音轨在一个事件中途结束"},
      {"a sysex claiming more than is there",
       MidiFile(1, 480, {OneNote(), Track().Raw(0, {0xF0, 0x7F, 1, 2})}),
       "第 2 音轨在一个事件中途结束"},
      {"data before any status", MidiFile(1, 480, {Track().Raw(0, {60, 80}).End()}),
       "第 1 音轨损坏：数据之前没有状态字节"},
      {"a delta time of five bytes",
       MidiFile(1, 480,
                {Track().Raw(0, {0x90, 60, 80}).Put({0x81, 0x80, 0x80, 0x80, 0x00, 60, 0})}),
       "第 1 音轨损坏：变长数值超过 4 个字节"},
      {"a system event no file holds", MidiFile(1, 480, {Track().Raw(0, {0xF4}).End()}),
       "第 1 音轨损坏：未知的事件 0xF4"},
      {"a status byte where a velocity goes", MidiFile(1, 480, {Track().Raw(0, {0x90, 60, 0x90})}),
       "第 1 音轨损坏：事件的数据超出 0 到 127"},
      {"tempo 0", MidiFile(1, 480, {OneNote(), Track().Tempo(0, 0).End()}),
       "第 2 音轨中的速度为 0"},
      {"no notes", MidiFile(1, 480, {Track().Name("Empty").Tempo(0, 500000).End()}),
       "乐曲中没有音符"},
      {"only notes off the keyboard",
       MidiFile(1, 480, {Track().On(0, 0, 20).On(0, 0, 109).End(480)}), "乐曲中没有音符"},
      // Three hours at 120 a minute and 480 ticks a quarter: 10 368 000 ticks.
      {"a note hours away", MidiFile(1, 480, {Track().On(10368000, 0, 60).Off(480, 0, 60).End()}),
       "乐曲太长（超过 2 小时）"},
      {"a note that never ends until hours later",
       MidiFile(1, 480, {Track().On(0, 0, 60).End(10368000)}), "乐曲太长（超过 2 小时）"},
      // At 1 microsecond a quarter the same note is a second away, but millions of bars.
      {"a note a million quarters away",
       MidiFile(1, 1, {Track().Tempo(0, 1).On(1000000, 0, 60).Off(1, 0, 60).End()}),
       "乐曲太长（超过 100000 拍）"},
      {"over a million notes", manyNotes, "音符太多（超过 1000000 个）"},
  };
  for (const Case& c : cases) {
    const PieceOrError result = ReadMidiFile(c.bytes);
    const ReadError* error = std::get_if<ReadError>(&result);
    ASSERT_NE(error, nullptr) << c.name << ": read";
    EXPECT_EQ(error->why, c.why) << c.name;
  }
}

TEST(ReadMidiFile, ReadsEveryPrefixOfAGoodFileWithoutReadingPastIt) {
  // Each prefix is copied into a buffer of its own size, so a read past it is a fault that the
  // sanitizer builds see.
  const Bytes good =
      MidiFile(1, 480,
               {Track().Name("Title").Tempo(0, 600000).Time(0, 3, 2).End(),
                Track().Name("RH").On(0, 0, 72).Raw(240, {80, 0}).Off(240, 0, 72).End()});
  for (std::size_t size = 0; size < good.size(); ++size) {
    const Bytes prefix(good.begin(), good.begin() + std::ptrdiff_t(size));
    EXPECT_TRUE(std::holds_alternative<ReadError>(ReadMidiFile(prefix))) << size << " bytes";
  }
  EXPECT_TRUE(std::holds_alternative<Piece>(ReadMidiFile(good)));
}

TEST(ReadMidiFile, RunningStatusVelocityZeroAndSkippedEvents) {
  // Running status across a meta event, a sysex and a lyric; note-ons of velocity 0 as note-offs;
  // a control change and pitch bend read past; a chunk of an unknown kind skipped.
  Track t;
  t.Raw(0, {0x90, 60, 90})
      .Raw(0, {64, 70})
      .Meta(120, 0x05, "la")
      .Raw(0, {0xF0, 3, 0x43, 0x12, 0xF7})
      .Raw(0, {60, 0})
      .Raw(120, {64, 0})
      .Raw(0, {0xB0, 64, 127})
      .Raw(0, {0xE0, 0, 64})
      .Raw(0, {0xC0, 5})
      .Raw(0, {0x90, 67, 100})
      .Raw(240, {0x80, 67, 0})
      .End();
  Bytes file = MidiFile(1, 1, 480, {{'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2}, t.Chunk()});
  const Piece piece = Read(file);
  EXPECT_EQ(NotesOf(piece), (std::vector<NoteOf>{{39, 0, 120, Hand::kRight},
                                                 {43, 0, 240, Hand::kRight},
                                                 {46, 240, 240, Hand::kRight}}));
  ASSERT_EQ(piece.notes.size(), 3u);
  EXPECT_EQ(piece.notes[0].velocity, 90);
  EXPECT_EQ(piece.notes[1].velocity, 70);
  EXPECT_EQ(piece.notes[2].velocity, 100);
  EXPECT_EQ(piece.programs[0], 5);
}

TEST(ReadMidiFile, OverlappingNeverEndedAndDoubledNotes) {
  const Piece piece =
      Read(MidiFile(1, 480,
                    {Track()
                         .On(0, 0, 60)
                         .On(240, 0, 60)  // struck again while it sounds: the first ends here
                         .Off(240, 0, 60)
                         .Off(0, 0, 60)  // a second note-off finds nothing sounding
                         .On(0, 0, 62)
                         .On(0, 0, 62)  // struck twice at one tick: one note
                         .Off(480, 0, 62)
                         .Off(0, 0, 62)
                         .On(0, 1, 62)   // the same key on another channel is another note
                         .Off(0, 1, 62)  // ended at once: a tick long
                         .On(0, 0, 64)   // never ended: to the end of the track
                         .End(960)}));
  EXPECT_EQ(NotesOf(piece), (std::vector<NoteOf>{{39, 0, 240, Hand::kRight},
                                                 {39, 240, 240, Hand::kRight},
                                                 {41, 480, 480, Hand::kRight},
                                                 {41, 960, 1, Hand::kRight},
                                                 {43, 960, 960, Hand::kRight}}));
  EXPECT_EQ(piece.notes[3].channel, 1);
}

TEST(ReadMidiFile, TempoChangesGiveTheSecondsOfTheNotes) {
  // 120 a minute, then 60 from tick 960, then 240 from tick 1440, in the first track, with the
  // notes in the second.
  Track tempos;
  tempos.Tempo(0, 500000).Tempo(960, 1000000).Tempo(480, 250000).End();
  Track notes;
  notes.On(480, 0, 60).Off(480, 0, 60).On(0, 0, 62).Off(480, 0, 62).On(0, 0, 64).Off(480, 0, 64);
  const Piece piece = Read(MidiFile(1, 480, {tempos, notes.End()}));
  EXPECT_EQ(TemposOf(piece), (std::vector<std::tuple<std::int64_t, double>>{
                                 {0, 500000}, {960, 1000000}, {1440, 250000}}));
  const TempoMap map(piece);
  ASSERT_EQ(piece.notes.size(), 3u);
  const double expected[][2] = {{0.5, 1.0}, {1.0, 2.0}, {2.0, 2.25}};
  for (std::size_t i = 0; i < 3; ++i) {
    const PieceNote& n = piece.notes[i];
    EXPECT_DOUBLE_EQ(map.SecondsAt(n.startTick), expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(map.SecondsAt(n.startTick + n.lengthTicks), expected[i][1]) << i;
  }
}

TEST(ReadMidiFile, SignaturesTitleAndEnd) {
  // 3/4 from tick 0 and 6/8 from the third bar, D major then B minor, the tempo only from tick
  // 480; the last note ends inside the fourth bar. A later signature at one tick wins.
  Track first;
  first.Name("小星星").Time(0, 3, 2).Key(0, 2, false).Tempo(480, 400000);
  first.Time(2400, 6, 3).Key(0, 3, false).Key(0, 2, true).End();
  Track notes;
  notes.On(0, 0, 60).Off(3000, 0, 60).On(0, 0, 60).Off(480, 0, 60).End();
  const Piece piece = Read(MidiFile(1, 480, {first, notes}));
  EXPECT_EQ(piece.title, "小星星");
  EXPECT_EQ(piece.ticksPerQuarter, 480);
  EXPECT_EQ(TemposOf(piece),
            (std::vector<std::tuple<std::int64_t, double>>{{0, 500000}, {480, 400000}}));
  EXPECT_EQ(TimesOf(piece),
            (std::vector<std::tuple<std::int64_t, int, int>>{{0, 3, 4}, {2880, 6, 8}}));
  EXPECT_EQ(KeysOf(piece),
            (std::vector<std::tuple<std::int64_t, int, bool>>{{0, 2, false}, {2880, 2, true}}));
  // Bars: 0, 1440, 2880 (6/8 from here, 1440 ticks), 4320; the last note ends at 3480.
  EXPECT_EQ(piece.endTick, 4320);
}

TEST(ReadMidiFile, DefaultsWhereTheFileSaysNothing) {
  const Piece piece = Read(MidiFile(0, 96, {Track().On(0, 0, 60).Off(96 * 5, 0, 60).End()}));
  EXPECT_EQ(piece.title, "");
  EXPECT_EQ(TemposOf(piece), (std::vector<std::tuple<std::int64_t, double>>{{0, 500000}}));
  EXPECT_EQ(TimesOf(piece), (std::vector<std::tuple<std::int64_t, int, int>>{{0, 4, 4}}));
  EXPECT_EQ(KeysOf(piece), (std::vector<std::tuple<std::int64_t, int, bool>>{{0, 0, false}}));
  EXPECT_EQ(piece.endTick, 96 * 8);  // five quarters end inside the second 4/4 bar
  for (const int program : piece.programs) EXPECT_EQ(program, -1);
}

// A .kar's words track: the karaoke texts, "@T" before the title and again before the author,
// lyrics between the notes.
Track Karaoke() {
  Track t;
  t.Meta(0, 0x01, "@KMIDI KARAOKE FILE").Meta(0, 0x01, "@TOde to Joy").Meta(0, 0x01, "@TBeethoven");
  t.On(0, 0, 60).Meta(0, 0x05, "Freu").Off(480, 0, 60).End();
  return t;
}

TEST(ReadMidiFile, TitlesFromNamesInTheirEncodings) {
  const struct Case {
    const char* name;
    Bytes file;
    std::string title;
  } cases[] = {
      {"UTF-8", MidiFile(1, 480, {Track().Name("欢乐颂").End(), OneNote()}), "欢乐颂"},
      {"GBK", MidiFile(1, 480, {Track().Name("\xBB\xB6\xC0\xD6\xCB\xCC").End(), OneNote()}),
       "欢乐颂"},
      {"Latin-1 where GB18030 cannot read it",
       MidiFile(1, 480, {Track().Name("Caf\xE9").End(), OneNote()}), "Café"},
      {"padded with spaces and NULs",
       MidiFile(1, 480,
                {Track().Meta(0, 0x03, std::string_view(" Minuet \0\0", 10)).End(), OneNote()}),
       "Minuet"},
      {"the first of two names",
       MidiFile(1, 480, {Track().Name("First").Name("Second").End(), OneNote()}), "First"},
      {"a .kar's @T when the first track has no name", MidiFile(1, 480, {Track().End(), Karaoke()}),
       "Ode to Joy"},
      {"no name at all", MidiFile(1, 480, {OneNote()}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.file).title, c.title) << c.name;
}

TEST(ReadMidiFile, HandsFromTheTracks) {
  const Track high =
      std::move(Track().On(0, 0, 72).Off(480, 0, 72).On(0, 0, 76).Off(480, 0, 76).End());
  const Track low = std::move(Track().On(0, 1, 48).Off(960, 1, 48).End());
  const Track drums =
      std::move(Track().On(0, 9, 36).Off(10, 9, 36).On(0, 9, 38).Off(10, 9, 38).End());
  // A type 1 file: the higher track is the right hand whichever comes first; the drums are no
  // hand and count for none.
  for (const Bytes& file :
       {MidiFile(1, 480, {low, drums, high}), MidiFile(1, 480, {high, drums, low})}) {
    const Piece piece = Read(file);
    for (const PieceNote& n : piece.notes) {
      const Hand expected = n.channel == 9 ? Hand::kOther
                            : n.key >= 51  ? Hand::kRight
                                           : Hand::kLeft;
      EXPECT_EQ(n.hand, expected) << "key " << n.key;
    }
  }
  // Named tracks: the names win over the pitch; an unnamed third track is no hand.
  {
    const Piece piece =
        Read(MidiFile(1, 480,
                      {Track().Name("Piano LH").On(0, 0, 72).Off(480, 0, 72).End(),
                       Track().Name("Piano RH").On(0, 0, 48).Off(480, 0, 48).End(),
                       Track().Name("Strings").On(0, 2, 60).Off(480, 2, 60).End()}));
    EXPECT_EQ(NotesOf(piece), (std::vector<NoteOf>{{27, 0, 480, Hand::kRight},
                                                   {39, 0, 480, Hand::kOther},
                                                   {51, 0, 480, Hand::kLeft}}));
  }
  // A type 0 file stands its channels for tracks: channel 0 high, channel 1 low.
  {
    Track t;
    t.On(0, 0, 67).On(0, 1, 50).On(0, 9, 42).Off(480, 0, 67).Off(0, 1, 50).Off(0, 9, 42).End();
    const Piece piece = Read(MidiFile(0, 480, {t}));
    EXPECT_EQ(NotesOf(piece), (std::vector<NoteOf>{{21, 0, 480, Hand::kOther},
                                                   {29, 0, 480, Hand::kLeft},
                                                   {46, 0, 480, Hand::kRight}}));
  }
  // One channel of one track is split at middle C.
  {
    const Piece piece = Read(
        MidiFile(0, 480, {Track().On(0, 0, 59).On(0, 0, 60).Off(480, 0, 59).Off(0, 0, 60).End()}));
    EXPECT_EQ(NotesOf(piece),
              (std::vector<NoteOf>{{38, 0, 480, Hand::kLeft}, {39, 0, 480, Hand::kRight}}));
  }
}

TEST(ReadMidiFile, NotesOffTheKeyboardAreLeftOutAndCounted) {
  const MidiFileReading reading = ReadMidiFileCounted(MidiFile(
      1, 480,
      {Track().On(0, 0, 20).On(0, 0, 21).On(0, 0, 108).On(0, 0, 109).On(0, 0, 127).End(480)}));
  const Piece* piece = std::get_if<Piece>(&reading.piece);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(reading.notesOffKeyboard, 3);
  ASSERT_EQ(piece->notes.size(), 2u);
  EXPECT_EQ(piece->notes[0].key, 0);
  EXPECT_EQ(piece->notes[1].key, 87);
}

TEST(ReadMidiFile, ProgramsOfEachChannelAsFirstSet) {
  const Piece piece = Read(
      MidiFile(1, 480,
               {Track().Raw(0, {0xC3, 40}).Raw(480, {0xC0, 1}).End(),
                Track().Raw(0, {0xC0, 0}).On(0, 0, 60).Off(480, 0, 60).Raw(0, {0xC0, 7}).End()}));
  EXPECT_EQ(piece.programs[0], 0);
  EXPECT_EQ(piece.programs[3], 40);
  EXPECT_EQ(piece.programs[1], -1);
}

TEST(ReadMidiFile, SmpteTimeBecomesAQuarterASecond) {
  // 25 frames of 40 ticks: 1000 ticks a second; the file's tempo counts for nothing.
  const Piece piece = Read(MidiFile(
      1, (256 - 25) << 8 | 40, {Track().Tempo(0, 250000).On(500, 0, 60).Off(1500, 0, 60).End()}));
  EXPECT_EQ(piece.ticksPerQuarter, 1000);
  const TempoMap map(piece);
  ASSERT_EQ(piece.notes.size(), 1u);
  EXPECT_DOUBLE_EQ(map.SecondsAt(piece.notes[0].startTick), 0.5);
  EXPECT_DOUBLE_EQ(map.SecondsAt(piece.notes[0].startTick + piece.notes[0].lengthTicks), 2.0);
  // 29.97 frames (written 29) of 10 ticks: 300 000 ticks are 1001 seconds.
  const Piece drop =
      Read(MidiFile(1, (256 - 29) << 8 | 10, {Track().On(0, 0, 60).Off(300000, 0, 60).End()}));
  EXPECT_EQ(drop.ticksPerQuarter, 300);
  EXPECT_NEAR(TempoMap(drop).SecondsAt(300000), 1001.0, 1e-6);
}

TEST(ReadMidiFile, NotesSortedByStartThenKeyAcrossTracks) {
  Track left;
  left.Name("Left Hand").On(0, 1, 48).Off(960, 1, 48).On(0, 1, 43).Off(480, 1, 43).End();
  Track right;
  right.Name("Right Hand").On(480, 0, 72).On(0, 0, 64).Off(480, 0, 72).Off(0, 0, 64);
  right.On(0, 0, 40).Off(1, 0, 40).End();
  const Piece piece = Read(MidiFile(1, 480, {left, right}));
  std::vector<std::pair<std::int64_t, int>> order;
  for (const PieceNote& n : piece.notes) order.push_back({n.startTick, n.key});
  EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, int>>{
                       {0, 27}, {480, 43}, {480, 51}, {960, 19}, {960, 22}}));
  EXPECT_EQ(piece.notes[0].track, 0);
  EXPECT_EQ(piece.notes[1].track, 1);
}

}  // namespace
}  // namespace quellwyn::songs
