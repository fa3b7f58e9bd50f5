// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/piece.h"

#include <algorithm>

namespace quellwyn::songs {

std::vector<std::int64_t> BarStarts(const Piece& piece) {
  std::vector<std::int64_t> starts;
  const std::int64_t end = std::max<std::int64_t>(piece.endTick, 1);
  std::size_t next = 0;  // the next time signature to take effect
  TimeSignature time;
  for (std::int64_t tick = 0; tick < end;) {
    while (next < piece.times.size() && piece.times[next].tick <= tick) time = piece.times[next++];
    starts.push_back(tick);
    const std::int64_t length = std::max<std::int64_t>(
        1, piece.ticksPerQuarter * 4LL * time.beats / std::max(1, time.beatType));
    std::int64_t barEnd = tick + length;
    // A signature written inside a bar (a damaged or pickup-bar file) starts a bar of its own.
    if (next < piece.times.size() && piece.times[next].tick < barEnd) barEnd = piece.times[next].tick;
    tick = barEnd;
  }
  starts.push_back(end);
  return starts;
}

TempoMap::TempoMap(const Piece& piece) : ticksPerQuarter_(std::max(1, piece.ticksPerQuarter)) {
  const double ticksPerQuarter = ticksPerQuarter_;
  double micros = 500000.0;
  std::int64_t tick = 0;
  double seconds = 0;
  for (const TempoChange& change : piece.tempos) {
    if (change.tick > tick) {
      seconds += static_cast<double>(change.tick - tick) * micros / 1e6 / ticksPerQuarter;
      tick = change.tick;
    }
    if (!segments_.empty() && segments_.back().tick == tick) segments_.pop_back();
    micros = change.microsPerQuarter > 0 ? change.microsPerQuarter : micros;
    segments_.push_back({tick, seconds, micros / 1e6 / ticksPerQuarter});
  }
  if (segments_.empty() || segments_.front().tick != 0)
    segments_.insert(segments_.begin(), {0, 0.0, 500000.0 / 1e6 / ticksPerQuarter});
}

double TempoMap::SecondsAt(std::int64_t tick) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](std::int64_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = it == segments_.begin() ? segments_.front() : *std::prev(it);
  return s.seconds + static_cast<double>(tick - s.tick) * s.secondsPerTick;
}

double TempoMap::TickAt(double seconds) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                             [](double t, const Segment& s) { return t < s.seconds; });
  const Segment& s = it == segments_.begin() ? segments_.front() : *std::prev(it);
  return static_cast<double>(s.tick) + (seconds - s.seconds) / s.secondsPerTick;
}

double TempoMap::QuartersPerMinuteAt(std::int64_t tick) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                             [](std::int64_t t, const Segment& s) { return t < s.tick; });
  const Segment& s = it == segments_.begin() ? segments_.front() : *std::prev(it);
  return 60.0 / (s.secondsPerTick * ticksPerQuarter_);
}

}  // namespace quellwyn::songs
