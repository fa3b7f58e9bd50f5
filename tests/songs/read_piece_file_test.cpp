// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "songs/midi_file_writer.h"
#include "songs/read_piece.h"
#include "songs/zip_bytes.h"

namespace quellwyn::songs {
namespace {

// Writes small files into a temporary folder and checks what ReadPieceFile gives back for each
// path: a piece with exactly one note, or an error whose text contains an expected fragment.
// OneNote supplies the piece, WriteMidiFile turns it into bytes, and Write stores those same bytes
// under several names, so only the name differs between some files that open and some that are
// refused. The files are all in place before the table of cases is run.
Piece OneNote() {
  Piece piece;
  piece.tempos = {{0, 500000}};
  piece.times = {{0, 4, 4}};
  piece.keys = {{0, 0, false}};
  piece.notes = {{.key = 39, .startTick = 0, .lengthTicks = 480}};
  piece.endTick = 1920;
  return piece;
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed ASSERT returns from this helper only; the calling test carries on without the file.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The file's name picks the reader, and what cannot be a piece is refused before it is read.
TEST(ReadPieceFile, PicksTheReaderByTheNameAndRefusesWhatIsNoPiece) {
  QTemporaryDir dir;
  const std::vector<std::uint8_t> midi = WriteMidiFile(OneNote());
  const QByteArray midiBytes(reinterpret_cast<const char*>(midi.data()),
                             static_cast<qsizetype>(midi.size()));
  Write(dir.filePath("song.MID"), midiBytes);
  Write(dir.filePath("song.kar"), midiBytes);
  // Valid MIDI bytes under a MusicXML name must fail, which shows that the content does not
  // overrule the name.
  Write(dir.filePath("midi-named.musicxml"), midiBytes);
  Write(dir.filePath("midi-named.mxl"), midiBytes);
  const testing::Bytes mxl =
      testing::WriteZip({{.name = "score.xml", .data = testing::kOneNoteScore}}).bytes;
  Write(dir.filePath("score.Mxl"),
        QByteArray(reinterpret_cast<const char*>(mxl.data()), static_cast<qsizetype>(mxl.size())));
  Write(dir.filePath("song.txt"), "C D E");
  QFile big(dir.filePath("big.mid"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // One byte over the limit, made by setting the size instead of writing the content.
  ASSERT_TRUE(big.resize(kMaxPieceFileBytes + 1));
  big.close();
  // The name ends like a MIDI file's, so the refusal has to come from its being a folder.
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mid"));

  struct Case {
    const char* file;
    const char* why;  // empty: read
  } cases[] = {
      {"song.MID", ""},
      {"song.kar", ""},
      {"midi-named.musicxml", "MusicXML"},
      {"score.Mxl", ""},
      {"midi-named.mxl", "不是 MusicXML 压缩文件"},
      {"song.txt", "只能打开"},
      {"missing.mid", "找不到文件"},
      {"folder.mid", "不是一个文件"},
      {"big.mid", "文件太大"},
  };
  for (const Case& c : cases) {
    const PieceOrError read = ReadPieceFile(dir.filePath(c.file).toStdString());
    if (*c.why == '\0') {
      // The streamed message is evaluated only on failure, so std::get does not throw when a piece
      // was read.
      ASSERT_TRUE(std::holds_alternative<Piece>(read))
          << c.file << ": " << std::get<ReadError>(read).why;
      EXPECT_EQ(std::get<Piece>(read).notes.size(), 1u) << c.file;
    } else {
      ASSERT_TRUE(std::holds_alternative<ReadError>(read)) << c.file;
      EXPECT_NE(std::get<ReadError>(read).why.find(c.why), std::string::npos)
          << c.file << ": " << std::get<ReadError>(read).why;
    }
  }
}

}  // namespace
}  // namespace quellwyn::songs
