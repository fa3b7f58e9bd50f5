// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/music_clock.h"

#include <cmath>

#include "accompaniment/music_data.h"

namespace quellwyn::accompaniment {

// Holds music time as a line through an anchor (sample, tick) with slope ticksPerSample_.
// ScheduleTempo either re-anchors at the current position or queues a change, and AdvanceTo takes
// changes off the queue as the sample position reaches them.
MusicClock::MusicClock(double sampleRate, double tempo) : sampleRate_(sampleRate) {
  SetTempo(tempo);
}

double MusicClock::Sanitize(double tempo) noexcept {
  if (!(tempo > 0.0)) return 0.0;  // negative and NaN hold the music still
  return tempo > kMaxTempo ? kMaxTempo : tempo;
}

void MusicClock::SetTempo(double tempo) noexcept {
  tempo_ = Sanitize(tempo);
  // At 120 bpm and 48000 Hz this is 120 * 768 / 2880000 = 0.032 ticks per sample.
  ticksPerSample_ = tempo_ * kTicksPerQuarter / (60.0 * sampleRate_);
}

void MusicClock::ScheduleTempo(double tick, double tempo) noexcept {
  if (tick <= Now()) {
    // Now() is computed from the anchor and slope, so it must be read before either of the next
    // two steps changes them.
    anchorTick_ = Now();
    anchorSample_ = position_;
    SetTempo(tempo);
    return;
  }
  if (pendingCount_ == int(pending_.size())) return;  // only a flood of future changes ends here
  int at = pendingCount_;
  // The strict comparison keeps changes at equal ticks in call order, so the last one scheduled
  // wins.
  while (at > 0 && pending_[at - 1].tick > tick) {
    pending_[at] = pending_[at - 1];
    --at;
  }
  pending_[at] = {tick, tempo};
  ++pendingCount_;
}

double MusicClock::AdvanceTo(double sample) noexcept {
  if (sample < position_) sample = position_;
  // One advance may cross several changes, each timed on the slope the previous one set. At tempo
  // 0 the queue waits.
  while (pendingCount_ > 0 && ticksPerSample_ > 0.0) {
    const Change next = pending_[0];
    const double reachedAt = anchorSample_ + (next.tick - anchorTick_) / ticksPerSample_;
    if (reachedAt > sample) break;
    anchorSample_ = reachedAt;
    anchorTick_ = next.tick;
    SetTempo(next.tempo);
    for (int i = 1; i < pendingCount_; ++i) pending_[i - 1] = pending_[i];
    --pendingCount_;
  }
  position_ = sample;
  return TickAt(sample);
}

double MusicClock::SampleOf(double tick) const noexcept {
  if (ticksPerSample_ <= 0.0) return -1.0;
  return anchorSample_ + (tick - anchorTick_) / ticksPerSample_;
}

}  // namespace quellwyn::accompaniment
