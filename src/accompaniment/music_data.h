// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the style and segment files hold, once read. Immutable after loading: the audio thread
// reads these while the interface thread keeps them alive.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quellwyn::accompaniment {

using Guid = std::array<std::uint8_t, 16>;

constexpr int kTicksPerQuarter = 768;
constexpr int kTicksPerBar = 4 * kTicksPerQuarter;  // the engine plays 4/4 only

struct DrumHit {
  std::uint32_t tick = 0;  // from the pattern's start
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
};

struct PatternData {
  std::string name;
  int grooveLow = 1;
  int grooveHigh = 100;
  int bars = 1;
  std::vector<DrumHit> hits;            // sorted by tick
  std::vector<std::uint32_t> barFirst;  // index of the first hit of each bar; bars + 1 entries
};

struct BandData {
  std::string name;
  int bank = 0;
  int program = 0;
};

struct StyleData {
  std::string name;
  Guid guid{};
  int beatsPerBar = 4;
  int beatUnit = 4;
  double tempo = 120.0;
  std::vector<BandData> bands;  // file order
  std::vector<PatternData> patterns;

  // The pattern whose groove range holds `level`; the nearest range when none does.
  const PatternData& PatternForGroove(int level) const;
};

struct GrooveCommand {
  std::uint32_t tick = 0;
  int level = 1;
};

struct SegmentData {
  std::string name;
  Guid guid{};
  int bars = 1;
  Guid styleGuid{};
  std::vector<GrooveCommand> grooves;  // sorted by tick
  std::string bandName;                // the band track's band, empty when it has none

  std::int64_t LengthTicks() const { return std::int64_t(bars) * kTicksPerBar; }
  // The segment's own groove level at `tick` (0 when the command track sets none).
  int GrooveAt(std::int64_t tick) const;
};

std::string GuidText(const Guid& guid);

}  // namespace quellwyn::accompaniment
