// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/master_gain.h"

#include <algorithm>
#include <cmath>

namespace quellwyn::accompaniment {

MasterGain::MasterGain(double sampleRate)
    : release_(float(std::exp(-1.0 / (0.08 * sampleRate)))) {}  // 80 ms release

float MasterGain::GainFor(int hundredthsDb) {
  if (hundredthsDb <= kSilence) return 0.0f;
  return float(std::pow(10.0, std::min(hundredthsDb, kMax) / 2000.0));
}

void MasterGain::Process(float* left, float* right, int frames, float target) noexcept {
  if (frames <= 0) return;
  if (gain_ < 0.0f) gain_ = target;
  const float step = (target - gain_) / float(frames);
  for (int i = 0; i < frames; ++i) {
    const float g = (i == frames - 1) ? target : gain_ + step * float(i + 1);
    float l = left[i] * g;
    float r = right[i] * g;
    // Instant attack, smooth release: the envelope is never below the sample, so the output
    // never exceeds the ceiling.
    const float peak = std::max(std::fabs(l), std::fabs(r));
    envelope_ = std::max(peak, envelope_ * release_);
    if (envelope_ > kCeiling) {
      const float reduce = kCeiling / envelope_;
      l *= reduce;
      r *= reduce;
    }
    left[i] = l;
    right[i] = r;
  }
  gain_ = target;
}

}  // namespace quellwyn::accompaniment
