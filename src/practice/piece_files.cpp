// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/piece_files.h"

#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include "songs/read_piece.h"

namespace quellwyn::practice {
namespace {

const QString kRecentSetting = QStringLiteral("practice/recentPieces");

}  // namespace

bool IsPieceFileName(const QString& path) {
  return songs::PieceFileKindOf(path.toStdString()) != songs::PieceFileKind::kNone;
}

QString DroppedPieceFile(const QMimeData* data) {
  // Several files dropped at once are refused whole, rather than the first one taken.
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile() || !IsPieceFileName(url.toLocalFile())) return {};
  return url.toLocalFile();
}

QString PieceFileFilter() {
  // These endings are written out apart from PieceFileKindOf, so a newly read one must be added
  // here too, in the joint entry and in its own.
  return QStringLiteral(
      "乐曲 (*.mid *.midi *.kar *.musicxml *.xml *.mxl);;MIDI 文件 (*.mid *.midi *.kar);;"
      "MusicXML 文件 (*.musicxml *.xml *.mxl)");
}

QStringList WithRecentPiece(QStringList recent, const QString& path) {
  // A piece opened again moves up rather than appearing twice: a, b, c with c gives c, a, b. Paths
  // match as exact text.
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > kMaxRecentPieces) recent.removeLast();
  return recent;
}

QStringList LoadRecentPieces(const QString& settingsFile) {
  const QSettings settings(settingsFile, QSettings::IniFormat);
  QStringList recent = settings.value(kRecentSetting).toStringList();
  // Empty entries go before the cut, so they take no place among those kept.
  recent.removeAll(QString());
  while (recent.size() > kMaxRecentPieces) recent.removeLast();
  return recent;
}

void SaveRecentPieces(const QString& settingsFile, const QStringList& recent) {
  QSettings settings(settingsFile, QSettings::IniFormat);
  // Replaces the whole stored list, so the caller passes the full one.
  settings.setValue(kRecentSetting, recent);
}

}  // namespace quellwyn::practice
