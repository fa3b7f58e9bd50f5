// SPDX-License-Identifier: GPL-3.0-or-later
// Onset error over 30 minutes of music: every hit of a click pattern is found in the rendered
// sound and compared with its exact time (target: within 64 samples, no drift), at tempos whose
// tick is a whole and a fractional number of samples. The segment is longer than the program's
// 999 bars so that fast tempos still fill the half hour.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "accompaniment/drum_synth.h"
#include "bench_rig.h"
#include "support/audio_measure.h"

using namespace quellwyn::accompaniment;

namespace {

constexpr double kRate = Performance::kSampleRate;
constexpr float kThreshold = 0.01f;
constexpr std::size_t kQuietGap = 2400;

const char* kStyle = R"(
style "Clicks"
guid 0badc0de-0000-4000-8000-0000000000b1
time 4/4
tempo 120
band "Standard" 128 0
pattern "Clicks" groove 1 100 swing 50
  stick 37  X...X...X...X... | X.....X...X.X...
end
)";
const char* kSegment = R"(
segment "Clicks"
guid 0badc0de-0000-4000-8000-0000000000b2
bars 9999
time 4/4
groove 0 1
style 0 0badc0de-0000-4000-8000-0000000000b1
band 0 "Standard"
)";

// Threshold crossing of a single hit after its first sample.
double AttackOfOneHit() {
  DrumSynth synth(FindSoundFontsFromEnvironment(), {0}, kRate);
  std::vector<float> left(9600), right(9600);
  synth.NoteOn(37, 112);
  for (std::size_t at = 0; at < left.size(); at += 64) synth.RenderBlock(&left[at], &right[at]);
  const std::size_t first = quellwyn::testing::FirstReaching(left, kThreshold);
  return first < left.size() ? double(first) : 0;
}

void Measure(double tempo, double minutes, double attack) {
  bench::BenchRig rig(kStyle, kSegment);
  rig.perf().SendTempoPMSG(0, tempo);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  const PatternData& pattern = rig.style().Data()->patterns.front();
  const double samplesPerTick = 60.0 * kRate / (tempo * kTicksPerQuarter);

  // Exact times of all hits within the span.
  const std::size_t total = std::size_t(minutes * 60 * kRate);
  std::vector<double> expected;
  for (long bar = 0;; ++bar) {
    const int pb = int(bar % pattern.bars);
    bool past = false;
    for (auto i = pattern.barFirst[pb]; i < pattern.barFirst[pb + 1]; ++i) {
      const double tick = double(bar) * kTicksPerBar + (pattern.hits[i].tick - pb * kTicksPerBar);
      const double at = tick * samplesPerTick;
      if (at + 4800 >= double(total))
        past = true;
      else
        expected.push_back(at);
    }
    if (past) break;
  }

  // Render in callback-sized pieces, finding onsets on the fly.
  std::vector<float> left(480), right(480);
  quellwyn::testing::OnsetFinder finder(kThreshold, kQuietGap);
  std::vector<std::size_t> found;
  for (std::size_t position = 0; position < total; position += left.size()) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    rig.perf().render(left.data(), right.data(), int(left.size()));
    finder.Feed(left, found);
  }
  std::vector<double> onsets;
  for (const std::size_t at : found) onsets.push_back(double(at) - attack);

  std::size_t matched = 0;
  double worst = 0, firstMinute = 0, lastMinute = 0;
  int firstCount = 0, lastCount = 0;
  std::size_t j = 0;
  for (double e : expected) {
    while (j < onsets.size() && onsets[j] < e - 2000) ++j;
    if (j == onsets.size() || std::fabs(onsets[j] - e) > 2000) continue;
    const double error = onsets[j] - e;
    ++matched;
    worst = std::max(worst, std::fabs(error));
    if (e < 60 * kRate) {
      firstMinute += error;
      ++firstCount;
    }
    if (e > (minutes - 1) * 60 * kRate) {
      lastMinute += error;
      ++lastCount;
    }
  }
  std::printf(
      "tempo %6.1f: %zu hits, %zu found (%zu onsets), worst error %.1f samples, mean "
      "error first minute %+.2f, last minute %+.2f (drift %+.2f)\n",
      tempo, expected.size(), matched, onsets.size(), worst,
      firstCount ? firstMinute / firstCount : 0.0, lastCount ? lastMinute / lastCount : 0.0,
      (lastCount ? lastMinute / lastCount : 0.0) - (firstCount ? firstMinute / firstCount : 0.0));
}

}  // namespace

int main() {
  const double attack = AttackOfOneHit();
  std::printf("Onset error over 30 minutes (attack of one hit: %.0f samples)\n", attack);
  for (double tempo : {120.0, 97.0, 173.0}) Measure(tempo, 30.0, attack);
  return 0;
}
