// SPDX-License-Identifier: GPL-3.0-or-later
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

QString Quoted(const QString& path) {
  return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

// Why the `failed` files cannot be written into `folder`: a folder in a file's place; or, told by
// the nearest part of the folder's path that exists, a file where a folder should be or a folder
// that cannot be written. Restarting helps with
// neither, so the words say what will.
QString FolderProblem(const QString& folder, const QStringList& failed) {
  for (const QString& name : failed) {
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) {
      return QStringLiteral(
                 "音乐数据文件%1的位置被一个文件夹占了。请移动或删除它，然后重新启动程序。")
          .arg(Quoted(path));
    }
  }
  QString existing = QDir::cleanPath(QDir(folder).absolutePath());
  while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
    existing = QFileInfo(existing).absolutePath();
  const QFileInfo info(existing);
  if (info.exists() && !info.isDir()) {
    return QStringLiteral(
               "音乐数据要放在文件夹%1里，但%2是一个文件，不是文件夹。"
               "请移动或删除这个文件，然后重新启动程序。")
        .arg(Quoted(folder), Quoted(existing));
  }
  if (!info.isWritable()) {
    return QStringLiteral(
               "音乐数据要放在文件夹%1里，但%2不能写入：没有写入权限。"
               "请让当前用户可以写入它，然后重新启动程序。")
        .arg(Quoted(folder), Quoted(existing));
  }
  return QStringLiteral("无法在文件夹%1里写入音乐数据文件。请检查磁盘空间，然后重新启动程序。")
      .arg(Quoted(folder));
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
  if (!report.Ok()) report.problem = FolderProblem(dir.path(), report.failed);
  return report;
}

}  // namespace quellwyn::accompaniment
