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
#include <random>
#include <variant>
#include <vector>

#include "songs/midi_file_writer.h"
#include "songs/read_piece.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn::songs;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A piece of `count` notes: a right hand of eighths above middle C and a left hand of chords of
// three on each beat, in 4/4 with a tempo change every bar (a rubato as a recorded performance
// writes it) and a key change every 16 bars.
Piece TwoHandPiece(int count) {
  Piece piece;
  piece.title = "Benchmark";
  piece.ticksPerQuarter = 480;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> high(39, 70);
  std::uniform_int_distribution<int> low(10, 30);
  std::uniform_int_distribution<int> velocity(50, 100);
  for (std::int64_t eighth = 0; int(piece.notes.size()) < count; ++eighth) {
    PieceNote right;
    right.key = high(random);
    right.velocity = velocity(random);
    right.startTick = eighth * 240;
    right.lengthTicks = 200;
    right.hand = Hand::kRight;
    piece.notes.push_back(right);
    if (eighth % 2 != 0) continue;
    const int root = low(random);
    for (const int step : {0, 4, 7}) {
      if (int(piece.notes.size()) == count) break;
      PieceNote left = right;
      left.key = root + step;
      left.lengthTicks = 440;
      left.hand = Hand::kLeft;
      left.channel = 1;
      piece.notes.push_back(left);
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const PieceNote& a, const PieceNote& b) {
    return a.startTick != b.startTick ? a.startTick < b.startTick : a.key < b.key;
  });
  const std::int64_t last = piece.notes.back().startTick + piece.notes.back().lengthTicks;
  piece.endTick = (last + 1919) / 1920 * 1920;
  std::uniform_real_distribution<double> tempo(450000, 650000);
  for (std::int64_t bar = 0; bar * 1920 < piece.endTick; ++bar) {
    piece.tempos.push_back({bar * 1920, tempo(random)});
    if (bar % 16 == 0) piece.keys.push_back({bar * 1920, int(bar / 16 % 5) - 2, false});
  }
  piece.times = {{0, 4, 4}};
  return piece;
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
  const Piece written = TwoHandPiece(count);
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
