// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Music time (768 ticks per quarter note) as a function of the sample count, piecewise linear in
// the tempo. Each tempo change re-anchors the line at the exact sample where its tick is reached,
// so positions never accumulate rounding drift however long the music runs. Tempo 0 holds the
// music still; nothing divides by a tempo.

#include <array>

namespace quellwyn::accompaniment {

class MusicClock {
 public:
  static constexpr double kMaxTempo = 2000.0;  // beats per minute; higher values are capped

  MusicClock(double sampleRate, double tempo);

  // A tempo from `tick` on. A tick already reached applies from the current position.
  void ScheduleTempo(double tick, double tempo) noexcept;

  // Moves to `sample` (never backwards), applying the tempo changes that fall before it, and
  // returns the music time there.
  double AdvanceTo(double sample) noexcept;

  double Now() const noexcept { return TickAt(position_); }
  // Music time at `sample` on the current tempo line (tempo changes not yet reached are ignored).
  double TickAtSample(double sample) const noexcept { return TickAt(sample); }
  double Tempo() const noexcept { return tempo_; }

  // Sample at which `tick` is reached at the current tempo, or a negative value when the music
  // stands still. For tests and measurement.
  double SampleOf(double tick) const noexcept;

 private:
  struct Change {
    double tick;
    double tempo;
  };

  double TickAt(double sample) const noexcept {
    return anchorTick_ + (sample - anchorSample_) * ticksPerSample_;
  }
  void SetTempo(double tempo) noexcept;
  static double Sanitize(double tempo) noexcept;

  double sampleRate_;
  double tempo_ = 0.0;
  double ticksPerSample_ = 0.0;
  double anchorSample_ = 0.0;
  double anchorTick_ = 0.0;
  double position_ = 0.0;
  std::array<Change, 32> pending_{};  // sorted by tick
  int pendingCount_ = 0;
};

}  // namespace quellwyn::accompaniment
