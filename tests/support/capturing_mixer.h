// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stands in for the audio stream: holds the source attached to it, which the test then renders
// offline, in callback-sized pieces, to hear what a listener would.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "audio/audio_source.h"

namespace quellwyn::testing {

class CapturingMixer final : public audio::AudioMixer {
 public:
  bool attach(audio::AudioSource* source) override {
    source_ = source;
    return true;
  }
  void detach(audio::AudioSource* source) override {
    if (source_ == source) source_ = nullptr;
  }

  // The source attached now; null before the first attach and after its detach.
  audio::AudioSource* source() const { return source_; }

  // The left channel of the next `frames` samples.
  std::vector<float> Render(std::size_t frames) {
    std::vector<float> left(frames), right(frames);
    for (std::size_t done = 0; done < frames;) {
      const std::size_t n = std::min<std::size_t>(256, frames - done);
      source_->render(left.data() + done, right.data() + done, int(n));
      done += n;
    }
    return left;
  }

 private:
  audio::AudioSource* source_ = nullptr;
};

}  // namespace quellwyn::testing
