// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quellwyn::accompaniment {

// The names of the two music data files, in the order they are installed.
inline const QStringList& DataFileNames() {
  static const QStringList names = {QStringLiteral("Dsty.X"), QStringLiteral("Dsgt.X")};
  return names;
}

// The bytes of a data file as built into the program (empty for an unknown name).
QByteArray EmbeddedDataFile(const QString& name);

struct InstallReport {
  QStringList written;  // file names written by this call
  QStringList failed;   // file names that were missing and could not be written
  // When some could not be written: what stands in the way and what the user can do, in words a
  // person reads (the data folder is a file, cannot be created, cannot be written).
  QString problem;
  bool Ok() const { return failed.isEmpty(); }
};

// Writes each data file that is missing from `folder` as an exact copy of the built-in bytes,
// atomically (a temporary file in the same folder, flushed, then renamed over the name), so a
// crash never leaves half a file. A file that is present is left alone whatever it holds. Creates
// `folder` when it does not exist; writes nothing else and starts no process. An empty `folder`
// is the current folder.
InstallReport InstallDataFiles(const QString& folder);

}  // namespace quellwyn::accompaniment
