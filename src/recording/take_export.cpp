// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/take_export.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "recording/performance_text.h"
#include "recording/play_step.h"

namespace quellwyn::recording {

namespace {

// MIDI file bytes, big-endian as the format wants.
void PutBigEndian(QByteArray& out, quint32 value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.append(static_cast<char>((value >> shift) & 0xFF));
}

// A delta time: seven bits a byte, the high bit set on all but the last.
void PutVariableLength(QByteArray& out, quint32 value) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(value & 0x7F);
  while ((value >>= 7) != 0) bytes[n++] = static_cast<char>((value & 0x7F) | 0x80);
  while (n > 0) out.append(bytes[--n]);
}

constexpr int kTicksPerQuarter = 1000;
constexpr quint32 kMicrosecondsPerQuarter = 1'000'000;
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kProgramChange = 0xC0;
constexpr int kReleaseVelocity = 64;  // "no particular release speed"

QString Quoted(const QString& path) {
  return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

QString SystemReason(int error) {
  return qt_error_string(error);
}

// The process's umask, read without setting it: umask() can only be read by changing it, which
// would briefly change it for every thread.
mode_t CurrentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return static_cast<mode_t>(mask & 0777);
    }
  }
  return 022;
}

}  // namespace

TakeNotes NotesOfTake(const QString& performanceText) {
  TakeNotes take;
  const QStringList entries = SplitPerformance(performanceText);
  qint64 now = 0;
  for (qsizetype pos = 0;; pos += 2) {
    // A tick of 0 is never due: it only tells whether the list ends here.
    if (PlayStepAt(entries, pos, 0).kind == PlayStep::Kind::kEnd) break;
    const qint64 due = TextValue(entries[pos]);
    if (due <= 0) break;  // the player would wait here for ever, the last note ringing
    if (due > kLongestGapMs) {
      take.fault = TakeNotes::Fault::kGapTooLong;
      break;
    }
    const PlayStep step = PlayStepAt(entries, pos, due);
    if (step.kind != PlayStep::Kind::kDue) break;  // a damaged note ends the take when due
    now += due;
    if (!take.notes.empty()) take.notes.back().lengthMs = now - take.notes.back().startMs;
    take.notes.push_back({now, kLastNoteTailMs, step.note});
  }
  if (take.fault == TakeNotes::Fault::kNone && take.notes.empty())
    take.fault = TakeNotes::Fault::kNoNote;
  return take;
}

QByteArray MidiFileBytes(const std::vector<TakeNote>& notes, int program) {
  QByteArray track;
  // Tempo: a quarter lasts one second, so with 1000 ticks a quarter a tick is a millisecond.
  PutVariableLength(track, 0);
  track.append("\xFF\x51\x03", 3);
  PutBigEndian(track, kMicrosecondsPerQuarter, 3);
  PutVariableLength(track, 0);
  track.append(static_cast<char>(kProgramChange));
  track.append(static_cast<char>(program & 0x7F));

  qint64 lastTick = 0;
  auto event = [&](qint64 tick, int status, int note, int velocity) {
    PutVariableLength(track, static_cast<quint32>(tick - lastTick));
    lastTick = tick;
    track.append(static_cast<char>(status));
    track.append(static_cast<char>(note + kLowestMidiNote));
    track.append(static_cast<char>(velocity));
  };
  // A note ends where the next begins: its off comes first, so a repeated key sounds again.
  for (const TakeNote& n : notes) {
    event(n.startMs, kNoteOn, n.note, kExportVelocity);
    event(n.startMs + n.lengthMs, kNoteOff, n.note, kReleaseVelocity);
  }
  PutVariableLength(track, 0);
  track.append("\xFF\x2F\x00", 3);

  QByteArray file("MThd", 4);
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 0, 2);  // type 0: one track
  PutBigEndian(file, 1, 2);
  PutBigEndian(file, kTicksPerQuarter, 2);
  file.append("MTrk", 4);
  PutBigEndian(file, static_cast<quint32>(track.size()), 4);
  file.append(track);
  return file;
}

// Written with mkostemp and rename rather than QSaveFile: a writer that is handed only a
// descriptor (libsndfile) must be able to fill the file, and the data is synced before the
// rename, so a crash never leaves a cut-off file under the target's name.
QString WriteFileWhole(const QString& path, const std::function<QString(int fd)>& fill) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  if (path.isEmpty()) return QStringLiteral("no file name given");
  if (info.isDir()) return QStringLiteral("%1 is a folder").arg(Quoted(path));
  QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return QStringLiteral("cannot write in the folder %1: %2")
        .arg(Quoted(folder), SystemReason(errno));
  }
  // mkostemp makes the file private; an exported file is an ordinary one.
  ::fchmod(fd, 0666 & ~CurrentUmask());

  QString problem = fill(fd);
  if (problem.isEmpty() && ::fsync(fd) != 0) problem = SystemReason(errno);
  if (::close(fd) != 0 && problem.isEmpty()) problem = SystemReason(errno);
  if (problem.isEmpty() &&
      ::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
    problem = SystemReason(errno);
  if (!problem.isEmpty()) {
    ::unlink(temp.constData());
    return QStringLiteral("cannot write %1: %2").arg(Quoted(path), problem);
  }
  return {};
}

QString WriteMidiFile(const QString& path, const std::vector<TakeNote>& notes, int program) {
  const QByteArray bytes = MidiFileBytes(notes, program);
  return WriteFileWhole(path, [&](int fd) {
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
      return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) return file.errorString();
    return QString();
  });
}

}  // namespace quellwyn::recording
