// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "recording/text_scrambler.h"

namespace quellwyn::recording {

namespace {

// The reason is shown to the player inside a Chinese message: the usual causes get Chinese
// words, anything rarer the system's own text.
QString ReasonText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return QStringLiteral("没有写入权限");
    case EROFS:
      return QStringLiteral("文件系统是只读的");
    case ENOSPC:
      return QStringLiteral("磁盘已满");
    case EDQUOT:
      return QStringLiteral("超出了磁盘配额");
    case EFBIG:
      return QStringLiteral("文件超出了允许的大小");
    default:
      return qt_error_string(error);
  }
}

// `what` holds %1 for the quoted path.
SaveResult Failure(const QString& what, const QString& path, const QString& reason) {
  const QString quoted = QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
  return {false, what.arg(quoted) + QStringLiteral("：") + reason};
}

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    left -= n;
  }
  return true;
}

// Makes the rename itself durable. A failure here is not reported: the new file is already in
// place and readable.
void SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A save cut short by a crash leaves its temporary file (".Music.Dat." and six characters)
// behind. Only one copy of the program runs, so after a save any such file is a leftover.
void RemoveLeftoverTemporaries(const QString& folder, const QString& fileName) {
  QDir dir(folder);
  dir.setNameFilters({QStringLiteral(".") + fileName + QStringLiteral(".??????")});
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
  for (const QString& name : dir.entryList()) dir.remove(name);
}

}  // namespace

QString RecordingFilePath(const QString& dataFolder) {
  QString folder = dataFolder;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  if (folder == u"/") return folder + kRecordingFileName.toString();
  return folder + u'/' + kRecordingFileName.toString();
}

// Written by hand rather than with QSaveFile: Qt 6.4's QSaveFile reports success when the
// disk fills part-way and then renames the cut-off file over the old one, and it does not sync
// the data before the rename.
SaveResult SaveRecording(const QString& filePath, QStringView performanceText) {
  const QFileInfo info(filePath);
  const QString folder = info.absolutePath();
  if (!QDir().mkpath(folder)) {
    return Failure(QStringLiteral("无法创建文件夹%1"), folder,
                   QFileInfo(folder).exists() ? QStringLiteral("同名的文件已存在，它不是文件夹")
                                              : QStringLiteral("这个路径无法创建"));
  }

  QByteArray bytes = ScrambleText(performanceText, kRecordingKey).toLatin1();
  bytes += "\r\n";

  const QByteArray target = QFile::encodeName(info.absoluteFilePath());
  QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Failure(QStringLiteral("无法在文件夹%1里写入"), folder, ReasonText(errno));

  // The old file is touched only by the final rename, which replaces it in one step.
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    return Failure(QStringLiteral("无法写入%1"), filePath, ReasonText(error));
  }
  SyncFolder(QFile::encodeName(folder));
  RemoveLeftoverTemporaries(folder, info.fileName());
  return {true, {}};
}

std::optional<QString> LoadRecording(const QString& filePath) {
  // Only a regular file: a named pipe would block the window until something wrote into it.
  const QFileInfo info(filePath);
  if (!info.isFile() || info.size() > kMaxRecordingBytes) return std::nullopt;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The size may have grown since it was looked at: never read past the bound.
  const QByteArray bytes = file.read(kMaxRecordingBytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kMaxRecordingBytes)
    return std::nullopt;
  return QString::fromLatin1(bytes);
}

std::optional<QString> LoadTake(const QString& filePath) {
  const std::optional<QString> file = LoadRecording(filePath);
  if (!file) return std::nullopt;
  return UnscrambleText(*file, kRecordingKey);
}

}  // namespace quellwyn::recording
