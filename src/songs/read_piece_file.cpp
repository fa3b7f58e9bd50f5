// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "songs/read_piece.h"

namespace quellwyn::songs {

PieceOrError ReadPieceFile(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  const QString suffix = info.suffix().toLower();
  const bool midi = suffix == u"mid" || suffix == u"midi" || suffix == u"kar";
  const bool musicXml = suffix == u"musicxml" || suffix == u"xml";
  if (!midi && !musicXml) return ReadError{"只能打开 MIDI 文件（.mid、.midi、.kar）或 MusicXML 文件（.musicxml、.xml）"};
  if (!info.exists()) return ReadError{"找不到文件"};
  if (!info.isFile()) return ReadError{"这不是一个文件"};
  // Checked before reading, so a huge file never fills the memory.
  if (info.size() > kMaxPieceFileBytes) return ReadError{"文件太大（超过 16 MB）"};
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return ReadError{"无法读取文件：" + file.errorString().toStdString()};
  const QByteArray bytes = file.read(kMaxPieceFileBytes + 1);
  if (bytes.size() > kMaxPieceFileBytes) return ReadError{"文件太大（超过 16 MB）"};
  if (midi) {
    return ReadMidiFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
  }
  return ReadMusicXml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace quellwyn::songs
