// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "songs/read_piece.h"

namespace quellwyn::songs {

// Turns a path into a piece: the suffix picks the reader, the bytes are read whole within the size
// limit, and that reader parses them. Only the part after the last dot counts, in any letter case,
// so "Song.MID" is MIDI and "a.mid.bak" is refused. The content is not looked at to choose the
// reader, and a wrong suffix is reported before the disk is asked whether the file exists.
PieceFileKind PieceFileKindOf(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix == u"mid" || suffix == u"midi" || suffix == u"kar") return PieceFileKind::kMidi;
  if (suffix == u"musicxml" || suffix == u"xml") return PieceFileKind::kMusicXml;
  if (suffix == u"mxl") return PieceFileKind::kCompressedMusicXml;
  return PieceFileKind::kNone;
}

PieceOrError ReadPieceFile(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  const PieceFileKind kind = PieceFileKindOf(path);
  if (kind == PieceFileKind::kNone) {
    return ReadError{
        "只能打开 MIDI 文件（.mid、.midi、.kar）或 MusicXML 文件（.musicxml、.xml、.mxl）"};
  }
  if (!info.exists()) return ReadError{"找不到文件"};
  if (!info.isFile()) return ReadError{"这不是一个文件"};
  // Checked before reading, so a huge file never fills the memory.
  if (info.size() > kMaxPieceFileBytes) return ReadError{"文件太大（超过 16 MB）"};
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return ReadError{"无法读取文件：" + file.errorString().toStdString()};
  // One byte more than allowed is asked for, so a file that grew after the size check is refused
  // rather than cut off at the limit.
  const QByteArray bytes = file.read(kMaxPieceFileBytes + 1);
  if (bytes.size() > kMaxPieceFileBytes) return ReadError{"文件太大（超过 16 MB）"};
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size()));
  if (kind == PieceFileKind::kMidi) return ReadMidiFile(data);
  if (kind == PieceFileKind::kCompressedMusicXml) return ReadCompressedMusicXml(data);
  return ReadMusicXml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace quellwyn::songs
