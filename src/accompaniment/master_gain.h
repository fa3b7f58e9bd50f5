// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The accompaniment's master volume, applied after the synth. Levels above 0 dB (up to +25 dB from
// the volume buttons) go through a peak limiter with a ceiling of -1 dBFS, so the loudest setting
// is loud but never clips; up to 0 dB the limiter does not touch ordinary drum levels.

namespace quellwyn::accompaniment {

class MasterGain {
 public:
  static constexpr int kSilence = -10000;    // hundredths of a dB
  static constexpr int kMax = 2500;          // larger values are capped here
  static constexpr float kCeiling = 0.891f;  // -1 dBFS

  explicit MasterGain(double sampleRate);

  // Linear gain for a volume in hundredths of a dB; exactly 0 at or below kSilence.
  static float GainFor(int hundredthsDb);

  // Applies in place to `frames` samples, ramping linearly from the gain of the previous call to
  // `target` over this call so a volume step does not click.
  void Process(float* left, float* right, int frames, float target) noexcept;

 private:
  float gain_ = -1.0f;  // none yet: the first call starts at its target
  float envelope_ = 0.0f;
  float release_;
};

}  // namespace quellwyn::accompaniment
