// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a piece, as the practice window does at a click: a MIDI file of two hands (written by
// the program's own MIDI writer) read into a Piece, then every note and bar line put in seconds
// through the tempo map, as the practice timeline holds them. Each step is timed over several
// rounds; the file is read from memory, so the figures leave out the disk.
//
//   open_piece_bench [notes] [rounds]   (10000 notes and 21 rounds by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "songs/midi_file_writer.h"
#include "songs/read_piece.h"
#include "two_hand_piece.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn::songs;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The seconds of every note and bar line, and each note's bar, as a practice timeline keeps them.
struct Timed {
  std::vector<double> startSec, endSec, barStartSec;
  std::vector<int> bar;
};

Timed TimeThePiece(const Piece& piece) {
  Timed timed;
  const TempoMap map(piece);
  const std::vector<std::int64_t> bars = BarStarts(piece);
  for (const std::int64_t tick : bars) timed.barStartSec.push_back(map.SecondsAt(tick));
  timed.startSec.reserve(piece.notes.size());
  timed.endSec.reserve(piece.notes.size());
  timed.bar.reserve(piece.notes.size());
  for (const PieceNote& n : piece.notes) {
    timed.startSec.push_back(map.SecondsAt(n.startTick));
    timed.endSec.push_back(map.SecondsAt(n.startTick + n.lengthTicks));
    timed.bar.push_back(
        int(std::upper_bound(bars.begin(), bars.end(), n.startTick) - bars.begin()));
  }
  return timed;
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  const Piece written = quellwyn::bench::TwoHandPiece(count);
  const std::vector<std::uint8_t> file = WriteMidiFile(written);
  std::printf("file: %zu notes, %zu tempo changes, %zu bytes\n", written.notes.size(),
              written.tempos.size(), file.size());

  std::vector<double> readMs, timeMs;
  std::size_t notes = 0, bars = 0;
  double seconds = 0;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point t0 = Clock::now();
    PieceOrError result = ReadMidiFile(file);
    const Clock::time_point t1 = Clock::now();
    const Piece* piece = std::get_if<Piece>(&result);
    if (piece == nullptr) {
      std::fprintf(stderr, "refused: %s\n", std::get<ReadError>(result).why.c_str());
      return 1;
    }
    const Timed timed = TimeThePiece(*piece);
    const Clock::time_point t2 = Clock::now();
    readMs.push_back(Ms(t1 - t0));
    timeMs.push_back(Ms(t2 - t1));
    notes = piece->notes.size();
    bars = timed.barStartSec.size() - 1;
    seconds = timed.barStartSec.back();
  }
  const Spread read = SpreadOf(readMs);
  const Spread time = SpreadOf(timeMs);
  std::printf("piece: %zu notes, %zu bars, %.1f s\n", notes, bars, seconds);
  std::printf("file to Piece:       median %.2f ms (min %.2f, max %.2f) over %d rounds\n",
              read.median, read.min, read.max, rounds);
  std::printf("Piece to seconds:    median %.2f ms (min %.2f, max %.2f)\n", time.median, time.min,
              time.max);
  return 0;
}
