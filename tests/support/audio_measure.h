// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Measurements of rendered sound, shared by the tests and the benchmarks so that a threshold
// means the same in both: levels, peaks, onsets, likeness of two takes, and the peak of a WAV
// file the stream wrote. Header only: the benchmarks build without the tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace quellwyn::testing {

// Root mean square of x[from, to); 0 for an empty range.
inline double Rms(std::span<const float> x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  if (to <= from) return 0.0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

// Largest magnitude in x[from, to); 0 for an empty range.
inline double Peak(std::span<const float> x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  double peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, double(std::fabs(x[i])));
  return peak;
}

// Finds where sound starts after at least `quietGap` samples below `threshold`, in sound fed
// block by block, so that a long render need not be kept. The start counts as quiet.
class OnsetFinder {
 public:
  OnsetFinder(float threshold, std::size_t quietGap)
      : threshold_(threshold), quietGap_(quietGap), quiet_(quietGap) {}

  // Appends the onsets in `block`, as positions counted from the first sample ever fed.
  void Feed(std::span<const float> block, std::vector<std::size_t>& onsets) {
    for (const float sample : block) {
      if (std::fabs(sample) >= threshold_) {
        if (quiet_ >= quietGap_) onsets.push_back(position_);
        quiet_ = 0;
      } else {
        ++quiet_;
      }
      ++position_;
    }
  }

 private:
  float threshold_;
  std::size_t quietGap_;
  std::size_t quiet_;
  std::size_t position_ = 0;
};

// Sample indexes where sound starts after at least `quietGap` samples below `threshold`.
inline std::vector<std::size_t> Onsets(std::span<const float> x, float threshold,
                                       std::size_t quietGap) {
  std::vector<std::size_t> onsets;
  OnsetFinder(threshold, quietGap).Feed(x, onsets);
  return onsets;
}

// Index of the first sample whose magnitude reaches `threshold`; x.size() when none does.
inline std::size_t FirstReaching(std::span<const float> x, float threshold) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) >= threshold) return i;
  }
  return x.size();
}

// Normalised correlation of two signals over their common length (1 = same shape); 0 when
// either is silent.
inline double Correlation(std::span<const float> a, std::span<const float> b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return (aa == 0 || bb == 0) ? 0.0 : ab / std::sqrt(aa * bb);
}

// Peak magnitude of the 16-bit stereo samples of a WAV file with the plain 44-byte header (as
// the stream writes it), from `fromSeconds` on; -1 when the file cannot be read.
inline int WavPeakAfter(const QString& path, double fromSeconds, double sampleRate) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  const qsizetype from = 44 + qsizetype(fromSeconds * sampleRate) * 4;
  int peak = 0;
  for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
    const auto sample = std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(int(sample)));
  }
  return peak;
}

}  // namespace quellwyn::testing
