// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of the fuzz targets: the built-in style and segment files, and recording
// files saved by the program's own writer from a few performance texts.
//   make_seed_corpus <corpus folder>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

#include "accompaniment/data_file_installer.h"
#include "recording/recording_file.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quellwyn;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus <corpus folder>\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QString music = root.filePath("music_data_fuzzer");
  const QString recordings = root.filePath("recording_file_fuzzer");
  if (!QDir().mkpath(music) || !QDir().mkpath(recordings)) return 1;

  for (const QString& name : accompaniment::DataFileNames()) {
    const QByteArray bytes = accompaniment::EmbeddedDataFile(name);
    if (bytes.isEmpty() || !WriteFile(music + '/' + name, bytes)) return 1;
  }

  // Performance texts as the recorder writes them: a short tune, a chord (count 1), the lowest and
  // highest keys, a frozen count after a time-out, an empty recording, and a text cut off mid-way.
  const char* const texts[] = {
      "7-39-25-41-12-43-300-41-280-39-END",
      "40-39-1-43-1-46-500-39-END",
      "1-0-2-87-3-0-4-87-END",
      "30001-39-END",
      "END",
      "12-39-25-4",
  };
  int n = 0;
  for (const char* text : texts) {
    const QString path = recordings + QString("/music_%1.dat").arg(++n);
    QFile::remove(path);
    const recording::SaveResult saved = recording::SaveRecording(path, QString::fromLatin1(text));
    if (!saved.ok) {
      std::fprintf(stderr, "%s\n", qPrintable(saved.error));
      return 1;
    }
  }
  return 0;
}
