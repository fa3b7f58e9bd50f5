// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// Which files are pieces, and the list of the files opened before, as the song list keeps them.
namespace quellwyn::practice {

// The endings the readers take: .mid .midi .kar .musicxml .xml .mxl, case ignored.
bool IsPieceFileName(const QString& path);
// The file a drop carries, when it is one piece on this machine; empty otherwise.
QString DroppedPieceFile(const QMimeData* data);
// The file dialog's filter for them.
QString PieceFileFilter();

// The files opened before, most recent first, at most this many.
inline constexpr int kMaxRecentPieces = 20;
// `recent` with `path` at its front, once, cut to kMaxRecentPieces.
QStringList WithRecentPiece(QStringList recent, const QString& path);

QStringList LoadRecentPieces(const QString& settingsFile);
void SaveRecentPieces(const QString& settingsFile, const QStringList& recent);

}  // namespace quellwyn::practice
