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

SaveResult Failure(const QString& what, const QString& path, const QString& reason) {
  return {false, QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason)};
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
    return Failure(QStringLiteral("Cannot create the folder"), folder,
                   QFileInfo(folder).exists() ? QStringLiteral("it is not a folder")
                                              : QStringLiteral("the path cannot be created"));
  }

  QByteArray bytes = ScrambleText(performanceText, kRecordingKey).toLatin1();
  bytes += "\r\n";

  const QByteArray target = QFile::encodeName(info.absoluteFilePath());
  QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Failure(QStringLiteral("Cannot write in"), folder, qt_error_string(errno));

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
    return Failure(QStringLiteral("Cannot write"), filePath, qt_error_string(error));
  }
  SyncFolder(QFile::encodeName(folder));
  return {true, {}};
}

std::optional<QString> LoadRecording(const QString& filePath) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return QString::fromLatin1(bytes);
}

}  // namespace quellwyn::recording
