// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real performance rendered offline (no mixer, no sound card) with the SoundFonts installed on
// this machine; the signal measurements come from support/audio_measure.h.

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "accompaniment/music_engine.h"
#include "support/audio_measure.h"

namespace quellwyn::accompaniment::testing {

constexpr double kRate = Performance::kSampleRate;

// Samples per tick at `tempo` beats per minute.
inline double SamplesPerTick(double tempo) {
  return 60.0 * kRate / (tempo * kTicksPerQuarter);
}

struct Audio {
  std::vector<float> left;
  std::vector<float> right;
  std::size_t size() const { return left.size(); }
};

class EngineRig {
 public:
  // The installed data files, or the given style/segment sources compiled by the generator.
  explicit EngineRig(SoundFontSet fonts = FindSoundFontsFromEnvironment());
  EngineRig(const std::string& styleSource, const std::string& segmentSource,
            SoundFontSet fonts = FindSoundFontsFromEnvironment());

  Performance& perf() { return *perf_; }
  Style& style() { return *style_; }
  const std::shared_ptr<Segment>& rhythm() { return rhythm_; }
  const QString& folder() const { return folderPath_; }

  // ApplyBand of the accompaniment controller: get the band, play its segment as secondary.
  void ApplyBand(const QString& name);

  // Renders `frames` more samples in callback-sized pieces (odd sizes on purpose).
  Audio Render(std::size_t frames);
  // Renders and discards `frames` samples.
  void Skip(std::size_t frames);
  std::size_t rendered() const { return rendered_; }

 private:
  void Start(SoundFontSet fonts);

  QTemporaryDir dir_;
  QString folderPath_;
  std::unique_ptr<Performance> perf_;
  std::unique_ptr<Loader> loader_;
  std::shared_ptr<Style> style_;
  std::shared_ptr<Segment> rhythm_;
  std::shared_ptr<Band> band_;
  std::size_t rendered_ = 0;
};

// The signal measurements, shared with the benchmarks.
using ::quellwyn::testing::Correlation;
using ::quellwyn::testing::Onsets;
using ::quellwyn::testing::Peak;
using ::quellwyn::testing::Rms;

}  // namespace quellwyn::accompaniment::testing
