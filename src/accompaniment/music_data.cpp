// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/music_data.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quellwyn::accompaniment {

// Lookups by groove level and music time, plus guid formatting. PatternForGroove returns a
// reference into patterns, which must not be empty, and takes the first range that fits.
const PatternData& StyleData::PatternForGroove(int level) const {
  const PatternData* nearest = &patterns.front();
  int nearestDistance = std::numeric_limits<int>::max();
  for (const PatternData& pattern : patterns) {
    if (level >= pattern.grooveLow && level <= pattern.grooveHigh) return pattern;
    const int distance =
        level < pattern.grooveLow ? pattern.grooveLow - level : level - pattern.grooveHigh;
    // Strictly less, so a tie keeps the earlier pattern: level 30 between ranges 1-20 and 40-60
    // gives the first.
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = &pattern;
    }
  }
  return *nearest;
}

int SegmentData::GrooveAt(std::int64_t tick) const {
  int level = 0;
  for (const GrooveCommand& command : grooves) {
    // Stopping early relies on the tick order; a command exactly at the tick already counts.
    if (command.tick > tick) break;
    level = command.level;
  }
  return level;
}

std::string GuidText(const Guid& guid) {
  std::string text;
  char hex[3];
  for (std::size_t i = 0; i < guid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::snprintf(hex, sizeof hex, "%02x", guid[i]);
    text += hex;
  }
  return text;
}

}  // namespace quellwyn::accompaniment
