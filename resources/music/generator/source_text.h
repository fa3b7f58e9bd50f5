// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The readable descriptions of the style and the segment (drums_style.txt, drums_segment.txt),
// parsed into plain values for the file builder.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace quellwyn::accompaniment::gen {

using Guid = std::array<std::uint8_t, 16>;

struct NoteSpec {
  std::uint32_t tick = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
};

struct PatternSpec {
  std::string name;
  int grooveLow = 0;
  int grooveHigh = 0;
  int bars = 0;
  std::vector<NoteSpec> notes;  // sorted by tick, then key
};

struct BandSpec {
  std::string name;
  int bank = 0;
  int program = 0;
};

struct StyleSpec {
  std::string name;
  Guid guid{};
  int beatsPerBar = 4;
  int beatUnit = 4;
  int tempoHundredths = 12000;
  std::vector<BandSpec> bands;
  std::vector<PatternSpec> patterns;
};

struct ChordSpec {
  std::uint32_t bar = 0;
  int root = 0;
  int quality = 0;  // 0 major, 1 minor
};

struct GrooveSpec {
  std::uint32_t tick = 0;
  int level = 0;
};

struct StyleRefSpec {
  std::uint32_t tick = 0;
  Guid guid{};
};

struct BandRefSpec {
  std::uint32_t tick = 0;
  std::string name;
};

struct SegmentSpec {
  std::string name;
  Guid guid{};
  int bars = 0;
  int beatsPerBar = 4;
  int beatUnit = 4;
  std::vector<ChordSpec> chords;
  std::vector<GrooveSpec> grooves;
  std::vector<StyleRefSpec> styles;
  std::vector<BandRefSpec> bands;
};

// Both throw std::runtime_error("<source>:<line>: <what is wrong>") on any mistake.
StyleSpec ParseStyleSource(std::istream& in, const std::string& sourceName);
SegmentSpec ParseSegmentSource(std::istream& in, const std::string& sourceName);

// Velocity of a grid cell character, 0 for a rest, -1 for a character that is not a cell.
int CellVelocity(char c);

// Tick of cell `index` in a bar of `cells` cells (3072 ticks a bar) with the given swing.
std::uint32_t CellTick(int index, int cells, int swingPercent);

}  // namespace quellwyn::accompaniment::gen
