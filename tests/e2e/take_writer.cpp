// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a performance text as the piano saves its take, for the end-to-end scripts that need a
// take in a private data folder without recording one through the window.
//   take_writer <file> <performance text>
#include <cstdio>

#include <QString>

#include "recording/recording_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: take_writer <file> <performance text>\n");
    return 2;
  }
  const auto result = quellwyn::recording::SaveRecording(QString::fromLocal8Bit(argv[1]),
                                                         QString::fromLatin1(argv[2]));
  if (!result.ok) {
    std::fprintf(stderr, "take_writer: %s\n", qPrintable(result.error));
    return 1;
  }
  return 0;
}
