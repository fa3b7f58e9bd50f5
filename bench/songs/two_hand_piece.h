// SPDX-License-Identifier: GPL-3.0-or-later
// The piece the opening and drawing benchmarks read: two hands, dense, with the tempo changing
// in every bar, as a recorded performance writes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

#include "songs/piece.h"

namespace quellwyn::bench {

// A piece of `count` notes: a right hand of eighths above middle C and a left hand of chords of
// three on each beat, in 4/4 with a tempo change every bar and a key change every 16 bars.
inline songs::Piece TwoHandPiece(int count, unsigned seed = 7) {
  using namespace songs;
  Piece piece;
  piece.title = "Benchmark";
  piece.ticksPerQuarter = 480;
  std::mt19937 random(seed);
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

}  // namespace quellwyn::bench
