// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/take_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <vector>

#include "player_sim.h"

namespace quellwyn::recording {
namespace {

struct Expected {
  qint64 start, length;
  int note;
};

struct TakeCase {
  const char* text;
  std::vector<Expected> notes;
  TakeNotes::Fault fault;
};

TEST(NotesOfTake, EachNoteLastsUntilTheNextAndTheLastGetsTheTail) {
  constexpr qint64 tail = kLastNoteTailMs;
  const TakeCase cases[] = {
      {"7-39-25-41-12-43-END", {{7, 25, 39}, {32, 12, 41}, {44, tail, 43}}, {}},
      // A chord as the recorder writes it: one millisecond apart.
      {"100-39-1-43-1-46-END", {{100, 1, 39}, {101, 1, 43}, {102, tail, 46}}, {}},
      // The same key twice in a row is two notes.
      {"5-0-1-0-END", {{5, 1, 0}, {6, tail, 0}}, {}},
      {"1-87-END\r\n", {{1, tail, 87}}, {}},
      // Counts read as TextValue reads them: blanks and leading zeros.
      {" 010-20-END", {{10, tail, 20}}, {}},
      // A damaged note ends the take where it falls due.
      {"3-39-4-88-5-40-END", {{3, tail, 39}}, {}},
      {"3-39-4-x1-5-40-END", {{3, tail, 39}}, {}},
      {"3-39-4--END", {{3, tail, 39}}, {}},
      // A count of 0 or not a number is never reached: nothing after it sounds.
      {"3-39-0-40-END", {{3, tail, 39}}, {}},
      {"3-39-abc-40-END", {{3, tail, 39}}, {}},
      // A file cut off in the middle of a record.
      {"3-39-4-40-9", {{3, 4, 39}, {7, tail, 40}}, {}},
      {"3-39-4", {{3, tail, 39}}, {}},
      // Everything after the end entry is ignored.
      {"2-5-END-4-6-END", {{2, tail, 5}}, {}},
      // No note at all.
      {"END", {}, TakeNotes::Fault::kNoNote},
      {"", {}, TakeNotes::Fault::kNoNote},
      {"0-39-END", {}, TakeNotes::Fault::kNoNote},
      {"5-99-END", {}, TakeNotes::Fault::kNoNote},
      {"garbage", {}, TakeNotes::Fault::kNoNote},
      // A gap no recorder writes.
      {"3-39-3600001-40-END", {{3, tail, 39}}, TakeNotes::Fault::kGapTooLong},
      {"3-39-3600000-40-END", {{3, 3600000, 39}, {3600003, tail, 40}}, {}},
  };
  for (const TakeCase& c : cases) {
    const TakeNotes take = NotesOfTake(QString::fromLatin1(c.text));
    EXPECT_EQ(take.fault, c.fault) << c.text;
    ASSERT_EQ(take.notes.size(), c.notes.size()) << c.text;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(take.notes[i].startMs, c.notes[i].start) << c.text << " note " << i;
      EXPECT_EQ(take.notes[i].lengthMs, c.notes[i].length) << c.text << " note " << i;
      EXPECT_EQ(take.notes[i].note, c.notes[i].note) << c.text << " note " << i;
    }
  }
}

// The notes are the ones the player sounds, tick by tick, on damaged takes too.
TEST(NotesOfTake, MatchesThePlayerOnRandomDamagedTakes) {
  std::mt19937 rng(20261213);
  const QString alphabet = QStringLiteral("0123456789-E x");
  for (int round = 0; round < 2000; ++round) {
    QString text;
    const int records = static_cast<int>(rng() % 10);
    for (int i = 0; i < records; ++i)
      text += QStringLiteral("%1-%2-").arg(1 + rng() % 30).arg(rng() % 92);
    text += QStringLiteral("END");
    for (int i = static_cast<int>(rng() % 3); i > 0; --i) {
      const qsizetype at = static_cast<qsizetype>(rng() % text.size());
      text[at] = alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
    }
    // Damage can join a count with its neighbours into a long wait: the player is followed
    // for a while, and the notes due by then must match.
    constexpr long long kTicks = 5000;
    const testing::Playback played = testing::Play(text, kTicks);
    const TakeNotes take = NotesOfTake(text);
    size_t dueInTime = 0;
    while (dueInTime < take.notes.size() && take.notes[dueInTime].startMs <= kTicks) ++dueInTime;
    ASSERT_EQ(dueInTime, played.notes.size()) << text.toStdString();
    for (size_t i = 0; i < played.notes.size(); ++i) {
      EXPECT_EQ(take.notes[i].startMs, played.notes[i].tick) << text.toStdString();
      EXPECT_EQ(take.notes[i].note, played.notes[i].note) << text.toStdString();
    }
    if (played.endTick >= 0) {
      EXPECT_EQ(dueInTime, take.notes.size()) << text.toStdString();
    }
    // A take with no note is refused, as "no note" unless a wait too long came first.
    if (take.notes.empty()) {
      EXPECT_NE(take.fault, TakeNotes::Fault::kNone) << text.toStdString();
    } else {
      EXPECT_NE(take.fault, TakeNotes::Fault::kNoNote) << text.toStdString();
    }
  }
}

// A small reader of what MidiFileBytes writes, independent of the writer.
struct MidiEvent {
  qint64 tick;
  std::vector<int> bytes;  // status and data, or 0xFF, type and data for a meta event
};

struct MidiFile {
  int format = -1, tracks = -1, division = -1;
  std::vector<MidiEvent> events;
  bool wholeTrack = false;  // the track length matches and it ends with end-of-track
};

quint32 BigEndian(const QByteArray& b, qsizetype at, int n) {
  quint32 v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<quint8>(b[at + i]);
  return v;
}

MidiFile ReadMidi(const QByteArray& b) {
  MidiFile f;
  if (b.size() < 22 || !b.startsWith("MThd") || BigEndian(b, 4, 4) != 6) return f;
  f.format = static_cast<int>(BigEndian(b, 8, 2));
  f.tracks = static_cast<int>(BigEndian(b, 10, 2));
  f.division = static_cast<int>(BigEndian(b, 12, 2));
  if (b.mid(14, 4) != "MTrk") return f;
  const qsizetype end = 22 + BigEndian(b, 18, 4);
  if (end != b.size()) return f;
  qsizetype at = 22;
  qint64 tick = 0;
  auto byte = [&] { return at < end ? static_cast<quint8>(b[at++]) : -1; };
  while (at < end) {
    quint32 delta = 0;
    int c;
    do {
      c = byte();
      if (c < 0) return f;
      delta = delta << 7 | (c & 0x7F);
    } while (c & 0x80);
    tick += delta;
    MidiEvent e{tick, {byte()}};
    const int status = e.bytes[0];
    if (status == 0xFF) {
      e.bytes.push_back(byte());
      const int length = byte();
      for (int i = 0; i < length; ++i) e.bytes.push_back(byte());
    } else {
      const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      for (int i = 0; i < dataBytes; ++i) e.bytes.push_back(byte());
    }
    f.events.push_back(e);
    if (status == 0xFF && e.bytes[1] == 0x2F) {
      f.wholeTrack = at == end;
      break;
    }
  }
  return f;
}

TEST(MidiFileBytes, OneTickIsOneMillisecondAndNotesKeepTheirTimes) {
  const TakeNotes take = NotesOfTake(QStringLiteral("7-39-25-41-1-41-300-0-END"));
  ASSERT_EQ(take.fault, TakeNotes::Fault::kNone);
  const MidiFile f = ReadMidi(MidiFileBytes(take.notes, 19));
  EXPECT_EQ(f.format, 0);
  EXPECT_EQ(f.tracks, 1);
  EXPECT_EQ(f.division, 1000);
  ASSERT_TRUE(f.wholeTrack);
  const std::vector<MidiEvent> want = {
      {0, {0xFF, 0x51, 0x0F, 0x42, 0x40}},  // 1,000,000 µs a quarter
      {0, {0xC0, 19}},
      {7, {0x90, 60, 127}},
      {32, {0x80, 60, 64}},
      {32, {0x90, 62, 127}},
      {33, {0x80, 62, 64}},  // the repeated key is released before it sounds again
      {33, {0x90, 62, 127}},
      {333, {0x80, 62, 64}},
      {333, {0x90, 21, 127}},
      {333 + kLastNoteTailMs, {0x80, 21, 64}},
      {333 + kLastNoteTailMs, {0xFF, 0x2F}},
  };
  ASSERT_EQ(f.events.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(f.events[i].tick, want[i].tick) << "event " << i;
    EXPECT_EQ(f.events[i].bytes, want[i].bytes) << "event " << i;
  }
}

TEST(MidiFileBytes, LongGapsNeedSeveralDeltaBytes) {
  const TakeNotes take = NotesOfTake(QStringLiteral("3600000-40-200000-41-END"));
  const MidiFile f = ReadMidi(MidiFileBytes(take.notes, 0));
  ASSERT_TRUE(f.wholeTrack);
  ASSERT_EQ(f.events.size(), 7u);
  EXPECT_EQ(f.events[2].tick, 3600000);
  EXPECT_EQ(f.events[4].tick, 3800000);
  EXPECT_EQ(f.events[5].tick, 3800000 + kLastNoteTailMs);
}

TEST(WriteMidiFile, WritesTheFileAndLeavesNoTemporaryBehind) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("take.mid"));
  const TakeNotes take = NotesOfTake(QStringLiteral("5-39-END"));
  EXPECT_EQ(WriteMidiFile(path, take.notes, 0), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), MidiFileBytes(take.notes, 0));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(WriteFileWhole, AFailedWriteLeavesTheOldFileAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("take.mid"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("the old file");
  old.close();
  const QString problem = WriteFileWhole(path, [](int fd) {
    // Half the file is written, then the writer fails.
    EXPECT_EQ(::write(fd, "MThd", 4), 4);
    return QStringLiteral("the synth broke");
  });
  EXPECT_TRUE(problem.contains(QStringLiteral("the synth broke"))) << problem.toStdString();
  EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "the old file");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(WriteFileWhole, AFolderThatCannotBeWrittenIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  const QString path = dir.filePath(QStringLiteral("take.mid"));
  bool filled = false;
  const QString problem = WriteFileWhole(path, [&](int) {
    filled = true;
    return QString();
  });
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  EXPECT_FALSE(filled);
  EXPECT_TRUE(problem.startsWith(QStringLiteral("cannot write in the folder")))
      << problem.toStdString();
  EXPECT_TRUE(problem.contains(dir.path())) << problem.toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

TEST(WriteFileWhole, AFolderThatIsAFileIsNamed) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("notafolder")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString path = dir.filePath(QStringLiteral("notafolder/take.mid"));
  const QString problem = WriteMidiFile(path, NotesOfTake(QStringLiteral("5-39-END")).notes, 0);
  EXPECT_TRUE(problem.startsWith(QStringLiteral("cannot write in the folder")))
      << problem.toStdString();
  EXPECT_TRUE(problem.contains(file.fileName())) << problem.toStdString();
}

TEST(WriteFileWhole, AMissingFolderIsAnError) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no/such/take.mid"));
  EXPECT_FALSE(WriteMidiFile(path, NotesOfTake(QStringLiteral("5-39-END")).notes, 0).isEmpty());
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace quellwyn::recording
