// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A piece's tempo map and signatures as lists of plain tuples, so that a test compares a whole
// list in one check and a failure prints it.

#include <tuple>
#include <vector>

#include "songs/piece.h"

namespace quellwyn::songs::testing {

inline std::vector<std::tuple<std::int64_t, double>> TemposOf(const Piece& piece) {
  std::vector<std::tuple<std::int64_t, double>> list;
  for (const TempoChange& t : piece.tempos) list.emplace_back(t.tick, t.microsPerQuarter);
  return list;
}

// (tick, beats, beat type)
inline std::vector<std::tuple<std::int64_t, int, int>> TimesOf(const Piece& piece) {
  std::vector<std::tuple<std::int64_t, int, int>> list;
  for (const TimeSignature& t : piece.times) list.emplace_back(t.tick, t.beats, t.beatType);
  return list;
}

// (tick, fifths, minor)
inline std::vector<std::tuple<std::int64_t, int, bool>> KeysOf(const Piece& piece) {
  std::vector<std::tuple<std::int64_t, int, bool>> list;
  for (const KeySignature& k : piece.keys) list.emplace_back(k.tick, k.fifths, k.minor);
  return list;
}

}  // namespace quellwyn::songs::testing
