// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as the song record "song-log.jsonl", read as the study record window and the song list
// read it. Every pass taken from it must hold a valid time with its offset, a song, counts that
// fit the notes and an accuracy from 0 to 1, and its own line must read back as the same line;
// damaged lines are only counted.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "songs/song_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::songs;
  const QByteArrayView contents(reinterpret_cast<const char*>(data), qsizetype(size));
  const SongLog log = ParseSongLog(contents);
  FUZZ_CHECK(log.damagedLines >= 0);
  FUZZ_CHECK(log.passes.size() + std::size_t(log.damagedLines) <=
             std::size_t(contents.count('\n')) + 1);
  for (const SongPass& pass : log.passes) {
    FUZZ_CHECK(pass.time.isValid() && pass.time.timeSpec() != Qt::LocalTime);
    FUZZ_CHECK(!pass.song.isEmpty());
    FUZZ_CHECK(pass.tempo > 0);
    FUZZ_CHECK(pass.onTime >= 0 && pass.early >= 0 && pass.late >= 0 && pass.missed >= 0);
    FUZZ_CHECK(pass.onTime + pass.early + pass.late + pass.missed <= pass.notes);
    FUZZ_CHECK(pass.wrong >= 0);
    FUZZ_CHECK(pass.accuracy >= 0 && pass.accuracy <= 1);
    FUZZ_CHECK(pass.seconds >= 0);

    // The program's own line for it reads back as one pass with the same line and time.
    const QByteArray line = SongPassLine(pass);
    FUZZ_CHECK(!line.contains('\n'));
    const SongLog again = ParseSongLog(line);
    FUZZ_CHECK(again.damagedLines == 0 && again.passes.size() == 1);
    const SongPass& read = again.passes.front();
    FUZZ_CHECK(SongPassLine(read) == line);
    FUZZ_CHECK(read.time.offsetFromUtc() == pass.time.offsetFromUtc());
    FUZZ_CHECK(read.song == pass.song);
  }
  return 0;
}
