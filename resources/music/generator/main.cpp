// SPDX-License-Identifier: GPL-3.0-or-later
// quellwyn_music_gen STYLE.txt SEGMENT.txt OUT_DIR: compiles the readable descriptions of the
// drum style and the rhythm segment into "Dsty.X" and "Dsgt.X". Run by the build.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "file_builder.h"
#include "source_text.h"

namespace gen = quellwyn::accompaniment::gen;

namespace {

// Reads two text sources, parses them into specs, and writes the binary file built from each.
// Errors thrown while parsing or building end in main's handler, which prints them and returns 1;
// a wrong argument count returns 2.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffered bytes, so a late write error still shows in the stream state
  // tested next.
  out.close();
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: quellwyn_music_gen STYLE.txt SEGMENT.txt OUT_DIR\n";
    return 2;
  }
  try {
    std::ifstream styleIn(argv[1]);
    std::ifstream segmentIn(argv[2]);
    if (!styleIn || !segmentIn) {
      std::cerr << "cannot open the sources\n";
      return 1;
    }
    // Both sources are parsed before anything is written, so a mistake in either leaves existing
    // output files untouched.
    const gen::StyleSpec style = gen::ParseStyleSource(styleIn, argv[1]);
    const gen::SegmentSpec segment = gen::ParseSegmentSource(segmentIn, argv[2]);
    const std::string outDir = argv[3];
    if (!WriteFile(outDir + "/Dsty.X", gen::BuildStyleFile(style)) ||
        !WriteFile(outDir + "/Dsgt.X", gen::BuildSegmentFile(segment))) {
      std::cerr << "cannot write into " << outDir << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
