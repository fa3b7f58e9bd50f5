#include "accompaniment/data_file_installer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quellwyn::accompaniment {
namespace {

bool WriteAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(false);  // never write in place, even where renaming is awkward
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

QByteArray EmbeddedDataFile(const QString& name) {
  if (!DataFileNames().contains(name)) return {};
  QFile resource(QStringLiteral(":/quellwyn/music/") + name);
  if (!resource.open(QIODevice::ReadOnly)) return {};
  return resource.readAll();
}

InstallReport InstallDataFiles(const QString& folder) {
  InstallReport report;
  const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
  for (const QString& name : DataFileNames()) {
    const QString path = dir.filePath(name);
    if (QFileInfo(path).isFile()) continue;
    const QByteArray bytes = EmbeddedDataFile(name);
    const bool written =
        !bytes.isEmpty() && dir.mkpath(QStringLiteral(".")) && WriteAtomically(path, bytes);
    (written ? report.written : report.failed).append(name);
  }
  return report;
}

}  // namespace quellwyn::accompaniment
