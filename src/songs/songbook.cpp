// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/songbook.h"

#include <QFile>
#include <QString>

namespace quellwyn::songs {
namespace {

// Serves the songbook from the program's Qt resources: a list file gives the ids and titles, and
// an id plus ".musicxml" names the piece's own file. The list is read once, on first use, and
// kept, while a piece is read and parsed again at every request. Reading a piece consults the list
// only to fill in a title.
constexpr const char* kFolder = ":/quellwyn/songbook/";

QByteArray Resource(const QString& name) {
  QFile file(QString::fromLatin1(kFolder) + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The list's order and titles live beside the pieces, one "id<TAB>title" a line, so adding a
// piece touches the songbook's folder only.
std::vector<SongbookEntry> ReadList() {
  std::vector<SongbookEntry> entries;
  for (const QByteArray& line : Resource(QStringLiteral("songbook.txt")).split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    // Skips a line without a tab (-1), such as the empty one after a final line end, and a line
    // whose id is empty (0).
    if (tab <= 0) continue;
    entries.push_back({line.left(tab).trimmed().toStdString(),
                       line.mid(tab + 1).trimmed().toStdString()});
  }
  return entries;
}

}  // namespace

const std::vector<SongbookEntry>& Songbook() {
  static const std::vector<SongbookEntry> entries = ReadList();
  return entries;
}

PieceOrError ReadSongbookPiece(const std::string& id) {
  const QByteArray xml = Resource(QString::fromStdString(id) + QStringLiteral(".musicxml"));
  if (xml.isEmpty()) return ReadError{"乐谱集中没有这首乐曲：" + id};
  PieceOrError read = ReadMusicXml(std::string_view(xml.constData(), static_cast<std::size_t>(xml.size())));
  if (Piece* piece = std::get_if<Piece>(&read)) {
    for (const SongbookEntry& entry : Songbook()) {
      // A title in the MusicXML wins over the list's.
      if (entry.id == id && piece->title.empty()) piece->title = entry.title;
    }
  }
  return read;
}

}  // namespace quellwyn::songs
