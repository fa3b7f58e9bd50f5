// SPDX-License-Identifier: GPL-3.0-or-later
// Listens to a WAV file written by the piano's file sink or recorded from a sound server's
// monitor, for the end-to-end scripts.
//   wav_probe first-sound <wav>                     seconds to the first audible sample
//   wav_probe new-note <wav> <at_seconds>           MIDI note that began at that time
//   wav_probe onsets <wav> [ratio]                  start times of notes, one per line
//   wav_probe peak <wav> <from_s> <to_s>            peak amplitude in a stretch
//   wav_probe pitch <wav> <from_s> <to_s>           fundamental (Hz) of the loudest note there,
//                                                   read past dropouts
//   wav_probe zero-runs <wav> <from_s> <to_s> [min] runs of at least min (4) frames that are
//                                                   exactly zero in every channel
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A wave crossing zero gives a frame or two of exact zeros in every channel; a dropout, more.
constexpr int kDropoutFrames = 4;

struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<float> mono;
  // Interleaved as in the file: a dropout is exact zeros in every channel, which the mono mix
  // cannot tell from a left and right that cancel.
  std::vector<std::int16_t> frames;
};

std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
  return v;
}

bool IsChunkId(const std::vector<unsigned char>& b, std::size_t at) {
  if (at + 8 > b.size()) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (b[at + i] < 0x20 || b[at + i] > 0x7e) return false;
  return true;
}

// A chunk a writer puts after the samples. Only known names count: samples still being written
// past a stale size could look like any four printable bytes.
bool IsTrailingChunk(const std::vector<unsigned char>& b, std::size_t at) {
  if (!IsChunkId(b, at)) return false;
  const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
  for (const char* known : {"LIST", "id3 ", "ID3 ", "PEAK", "cue ", "fact", "smpl", "inst", "JUNK"})
    if (id == known) return at + 8 + Le(b, at + 4, 4) <= b.size();
  return false;
}

// Where the samples lie. The chunks are walked because a recorder may write more than the
// 44-byte header the piano's sink writes. The data chunk runs to the end of the file unless
// another chunk follows where its size says it ends: the size may lag behind a file still being
// written, or be zero or 0xFFFFFFFF in a recorder that was stopped hard.
bool FindSamples(const std::vector<unsigned char>& b, Wav& w, std::size_t& begin,
                 std::size_t& end) {
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return false;
  bool haveFormat = false;
  for (std::size_t at = 12; IsChunkId(b, at);) {
    const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    const std::size_t size = Le(b, at + 4, 4);
    if (id == "fmt " && at + 24 <= b.size()) {
      if (Le(b, at + 8, 2) != 1 || Le(b, at + 22, 2) != 16) return false;  // 16-bit PCM only
      w.channels = int(Le(b, at + 10, 2));
      w.rate = int(Le(b, at + 12, 4));
      haveFormat = true;
    } else if (id == "data") {
      begin = at + 8;
      end = b.size();
      const std::size_t declared = begin + size;
      if (size != 0 && declared < b.size() && IsTrailingChunk(b, declared + (size & 1)))
        end = declared;
      return haveFormat && w.channels > 0;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

Wav Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  std::size_t begin = 44, end = b.size();
  if (!FindSamples(b, w, begin, end)) {
    if (b.size() < 44) return Wav{};
    w.rate = int(Le(b, 24, 4));
    w.channels = int(Le(b, 22, 2));
    begin = 44;
    end = b.size();
  }
  if (w.channels <= 0) return Wav{};
  const std::size_t frameBytes = 2 * std::size_t(w.channels);
  for (std::size_t at = begin; at + frameBytes <= end; at += frameBytes) {
    float sum = 0;
    for (int c = 0; c < w.channels; ++c) {
      const auto v = std::int16_t(Le(b, at + 2 * std::size_t(c), 2));
      w.frames.push_back(v);
      sum += float(v) / 32768.0f;
    }
    w.mono.push_back(sum / float(w.channels));
  }
  return w;
}

double NoteHz(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Energy of one frequency over a stretch (Goertzel), with a Hann window.
double Energy(const Wav& w, double from, double len, double hz) {
  const auto a = std::size_t(std::max(0.0, from * w.rate));
  const auto n = std::size_t(len * w.rate);
  if (a + n > w.mono.size()) return 0;
  const double k = 2 * std::cos(2 * M_PI * hz / w.rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double win = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
    const double s = w.mono[a + i] * win + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The note whose energy grew most from just before `at` to just after it. Octave errors are
// avoided by crediting a note with its own fundamental only.
int NewNote(const Wav& w, double at) {
  int best = -1;
  double bestGain = 0;
  for (int m = 21; m <= 108; ++m) {
    const double hz = NoteHz(m);
    const double before = Energy(w, at - 0.14, 0.12, hz);
    const double after = Energy(w, at + 0.03, 0.12, hz);
    const double gain = after - before;
    if (gain > bestGain) {
      bestGain = gain;
      best = m;
    }
  }
  return best;
}

// A stretch of frames [first, first + count) with its Hann window.
struct Stretch {
  std::size_t first = 0, count = 0;
  std::vector<double> window;
};

Stretch StretchOf(const Wav& w, double from, double to) {
  Stretch s;
  const std::size_t total = w.mono.size();
  s.first = std::min(total, std::size_t(std::max(0.0, from) * w.rate));
  const std::size_t end = std::min(total, std::size_t(std::max(0.0, to) * w.rate));
  s.count = end > s.first ? end - s.first : 0;
  s.window.resize(s.count, 1.0);
  for (std::size_t i = 0; s.count > 1 && i < s.count; ++i)
    s.window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(s.count - 1));
  return s;
}

double Sample(const Wav& w, std::size_t frame, int channel) {
  return w.frames[frame * std::size_t(w.channels) + std::size_t(channel)] / 32768.0;
}

// Power at one frequency, summed over the channels (Goertzel): a note keeps its power when one
// channel is inverted, which a mono mix would cancel.
double ChannelPower(const Wav& w, const Stretch& s, double hz) {
  const double k = 2 * std::cos(2 * M_PI * hz / w.rate);
  double total = 0;
  for (int c = 0; c < w.channels; ++c) {
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < s.count; ++i) {
      const double v = Sample(w, s.first + i, c) * s.window[i] + k * s1 - s2;
      s2 = s1;
      s1 = v;
    }
    total += s1 * s1 + s2 * s2 - k * s1 * s2;
  }
  return total;
}

// Power in each frequency bin of the stretch (an FFT zero-padded to a power of two), summed over
// the channels.
std::vector<double> PowerByBin(const Wav& w, const Stretch& s, std::size_t& size) {
  size = 1;
  while (size < s.count) size *= 2;
  std::vector<double> power(size / 2 + 1, 0.0);
  std::vector<std::complex<double>> x(size);
  for (int c = 0; c < w.channels; ++c) {
    std::fill(x.begin(), x.end(), std::complex<double>());
    for (std::size_t i = 0; i < s.count; ++i) x[i] = Sample(w, s.first + i, c) * s.window[i];
    for (std::size_t i = 1, j = 0; i < size; ++i) {  // bit-reversed order
      std::size_t bit = size >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= size; len *= 2) {
      const std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
      for (std::size_t i = 0; i < size; i += len) {
        std::complex<double> t(1.0);
        for (std::size_t k = 0; k < len / 2; ++k, t *= step) {
          const auto u = x[i + k], v = x[i + k + len / 2] * t;
          x[i + k] = u + v;
          x[i + k + len / 2] = u - v;
        }
      }
    }
    for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(x[k]);
  }
  return power;
}

// The fundamental of the loudest note in the stretch, in Hz; 0 when it is silent. The loudest
// partial is found among the FFT bins; a piano's second partial can outweigh its first, so the
// lowest fraction of it that heads a harmonic series up to it is taken as the fundamental.
// That peak is then refined on the stretch itself by maximising its power, which is far finer
// than the bins.
double Pitch(const Wav& w, double from, double to, double shortest = 0.05) {
  const Stretch s = StretchOf(w, from, to);
  if (s.count < std::size_t(shortest * w.rate)) return 0;
  std::size_t size = 0;
  const auto power = PowerByBin(w, s, size);
  const double binHz = double(w.rate) / double(size);
  const auto binOf = [&](double hz) { return std::size_t(std::lround(hz / binHz)); };
  const std::size_t low = std::max<std::size_t>(2, binOf(25.0));
  const std::size_t high = std::min(power.size() - 2, binOf(5000.0));
  std::size_t loudest = low;
  for (std::size_t k = low; k <= high; ++k)
    if (power[k] > power[loudest]) loudest = k;
  if (power[loudest] <= 1e-12) return 0;
  // A partial near a frequency: the highest bin within 1% of it, if that bin is a true peak
  // (the window spreads a partial over a few bins), at least `share` of the loudest.
  const auto peakNear = [&](double hz, double share) -> std::size_t {
    const std::size_t a = std::max(low, binOf(hz * 0.99)), b = std::min(high, binOf(hz * 1.01));
    std::size_t best = a;
    for (std::size_t k = a; k <= b; ++k)
      if (power[k] > power[best]) best = k;
    const bool isPeak = power[best] >= power[best - 1] && power[best] >= power[best + 1];
    return isPeak && power[best] >= share * power[loudest] ? best : 0;
  };
  // A lower fundamental counts only with every partial up to the loudest in place: noise, a
  // hammer's thump or a key's click leave peaks here and there, not a harmonic series.
  std::size_t fundamental = loudest;
  for (int divisor = 8; divisor >= 2; --divisor) {
    const double hz = double(loudest) * binHz / divisor;
    if (hz < 25.0) continue;
    const std::size_t k = peakNear(hz, 0.02);
    bool series = k != 0;
    for (int j = 2; series && j < divisor; ++j) series = peakNear(hz * j, 0.005) != 0;
    if (series) {
      fundamental = k;
      break;
    }
  }
  // Golden-section search within a bin either side of the peak's bin.
  double a = (double(fundamental) - 1) * binHz, b = (double(fundamental) + 1) * binHz;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = b - g * (b - a), d = a + g * (b - a);
  double pc = ChannelPower(w, s, c), pd = ChannelPower(w, s, d);
  while (b - a > 1e-5) {
    if (pc > pd) {
      b = d;
      d = c;
      pd = pc;
      c = b - g * (b - a);
      pc = ChannelPower(w, s, c);
    } else {
      a = c;
      c = d;
      pc = pd;
      d = a + g * (b - a);
      pd = ChannelPower(w, s, d);
    }
  }
  return (a + b) / 2;
}

// Runs of at least `least` frames that are exactly zero in every channel, as [first, end) frames.
// A server that runs dry mixes silence for the stream: that is what a dropout looks like.
std::vector<std::pair<std::size_t, std::size_t>> ZeroRuns(const Wav& w, double from, double to,
                                                          int least) {
  const Stretch s = StretchOf(w, from, to);
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t length = 0;
  for (std::size_t i = 0; i <= s.count; ++i) {
    bool silent = i < s.count;
    for (int c = 0; silent && c < w.channels; ++c)
      silent = w.frames[(s.first + i) * std::size_t(w.channels) + std::size_t(c)] == 0;
    if (silent) {
      ++length;
      continue;
    }
    if (length >= std::size_t(least)) runs.emplace_back(s.first + i - length, s.first + i);
    length = 0;
  }
  return runs;
}

// Frames inside a dropout, to be left out where a step in the sound would mislead.
std::vector<bool> DropoutFrames(const Wav& w) {
  std::vector<bool> dropped(w.mono.size(), false);
  const double seconds = double(w.mono.size()) / w.rate;
  for (const auto& [first, end] : ZeroRuns(w, 0, seconds, kDropoutFrames))
    std::fill(dropped.begin() + long(first), dropped.begin() + long(end), true);
  return dropped;
}

// Level of the signal's third difference, 1 ms a step: a hammer's strike is rich in high
// partials, which this lifts 18 dB an octave, so it rises sharply at every new note even over a
// note still sounding. (The first difference lifted them too little: a G struck a quarter of a
// second after an E rose only 2.4 times over the E.) A difference that reaches into a dropout
// is left out: the jump where the sound stops or comes back is a step, not a strike.
std::vector<double> AttackEnvelope(const Wav& w, int hop) {
  std::vector<double> env;
  const auto& x = w.mono;
  const auto dropped = DropoutFrames(w);
  for (std::size_t at = 3; at + std::size_t(hop) <= x.size(); at += std::size_t(hop)) {
    double e = 0;
    int used = 0;
    for (std::size_t i = at; i < at + std::size_t(hop); ++i) {
      if (dropped[i] || dropped[i - 1] || dropped[i - 2] || dropped[i - 3]) continue;
      const double d = double(x[i]) - 3.0 * x[i - 1] + 3.0 * x[i - 2] - x[i - 3];
      e += d * d;
      ++used;
    }
    env.push_back(used ? std::sqrt(e / used) : 0.0);
  }
  return env;
}

// The parts of a stretch between its dropouts, in seconds.
std::vector<std::pair<double, double>> Unbroken(const Wav& w, double from, double to) {
  std::vector<std::pair<double, double>> parts;
  double start = from;
  for (const auto& [first, end] : ZeroRuns(w, from, to, kDropoutFrames)) {
    parts.emplace_back(start, double(first) / w.rate);
    start = double(end) / w.rate;
  }
  parts.emplace_back(start, to);
  return parts;
}

// The pitch of a stretch that dropouts may break. A dropout delays all that follows it, and a
// jump in phase inside the stretch read moves a pitch by several cents, so it is read on the
// longest part between dropouts. Where none is 50 ms long, as on a machine that starves the
// sound every few tens of milliseconds, it is the middle of the pitches read on each part of at
// least 25 ms: what the server did at the breaks (frames late, lost or played twice) is left
// out, and a part the recorder garbled is outvoted.
double PitchPastDropouts(const Wav& w, double from, double to) {
  const auto parts = Unbroken(w, from, to);
  const auto longest = *std::max_element(parts.begin(), parts.end(), [](auto x, auto y) {
    return x.second - x.first < y.second - y.first;
  });
  if (double hz = Pitch(w, longest.first, longest.second); hz > 0) return hz;
  std::vector<double> heard;
  for (const auto& [start, end] : parts)
    if (double hz = Pitch(w, start, end, 0.025); hz > 0) heard.push_back(hz);
  if (heard.empty()) return 0;
  const auto middle = heard.begin() + long(heard.size() / 2);
  std::nth_element(heard.begin(), middle, heard.end());
  return *middle;
}

// How much later the sound at `b` starts than the same sound at `a` (seconds), found by the
// correlation of `span` seconds of each, within `reach` seconds either way: two strikes of one
// key, made alike, line up to the sample whatever the notes around them.
double Lag(const Wav& w, double a, double b, double span, double reach) {
  const auto at = [&](double t) { return static_cast<long>(t * w.rate); };
  const long from = at(a), to = at(b), length = at(span), most = at(reach);
  const long size = static_cast<long>(w.mono.size());
  double best = -1e300;
  long bestLag = 0;
  for (long lag = -most; lag <= most; ++lag) {
    double sum = 0, energy = 0;
    for (long i = 0; i < length; ++i) {
      const long x = from + i, y = to + lag + i;
      if (x < 0 || y < 0 || x >= size || y >= size) continue;
      sum += double(w.mono[std::size_t(x)]) * w.mono[std::size_t(y)];
      energy += double(w.mono[std::size_t(y)]) * w.mono[std::size_t(y)];
    }
    const double score = energy > 0 ? sum / std::sqrt(energy) : -1e300;
    if (score > best) {
      best = score;
      bestLag = lag;
    }
  }
  return double(bestLag) / w.rate;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: wav_probe first-sound|new-note|onsets|peak|pitch|zero-runs|lag <wav> ...\n");
    return 2;
  }
  const std::string cmd = argv[1];
  const Wav w = Load(argv[2]);
  if (w.rate == 0) {
    std::fprintf(stderr, "wav_probe: cannot read %s\n", argv[2]);
    return 2;
  }
  if (cmd == "first-sound") {
    for (std::size_t i = 0; i < w.mono.size(); ++i) {
      if (std::fabs(w.mono[i]) > 0.01f) {
        std::printf("%.4f\n", double(i) / w.rate);
        return 0;
      }
    }
    return 1;
  }
  if (cmd == "new-note" && argc >= 4) {
    std::printf("%d\n", NewNote(w, std::atof(argv[3])));
    return 0;
  }
  if (cmd == "onsets") {
    // A note begins where the attack level jumps well above what it was a moment before: twice
    // as high, where a sounding note's own level never rose more than 1.3 times in 20 ms and a
    // note struck over another rose about four times.
    const double ratio = argc >= 4 ? std::atof(argv[3]) : 2.0;
    const int hop = w.rate / 1000;  // 1 ms
    const auto env = AttackEnvelope(w, hop);
    double peak = 0;
    for (double e : env) peak = std::max(peak, e);
    const double floor = peak * 0.02;
    double lastOnset = -1;
    for (std::size_t i = 30; i < env.size(); ++i) {
      double before = 0;
      for (std::size_t j = i - 30; j < i - 10; ++j) before = std::max(before, env[j]);
      const double t = double(i) / 1000.0;
      if (env[i] > floor && env[i] > ratio * before && t - lastOnset > 0.05) {
        std::printf("%.4f\n", t);
        lastOnset = t;
      }
    }
    return 0;
  }
  if (cmd == "lag" && argc >= 5) {
    // lag WAV A B: the sound at B against the same sound at A, 30 ms of each, within 10 ms.
    std::printf("%.5f\n", Lag(w, std::atof(argv[3]), std::atof(argv[4]), 0.030, 0.010));
    return 0;
  }
  if (cmd == "peak" && argc >= 5) {
    const auto a = std::size_t(std::atof(argv[3]) * w.rate);
    const auto b = std::min(w.mono.size(), std::size_t(std::atof(argv[4]) * w.rate));
    float peak = 0;
    for (std::size_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(w.mono[i]));
    std::printf("%.5f\n", double(peak));
    return 0;
  }
  if (cmd == "pitch" && argc >= 5) {
    const double hz = PitchPastDropouts(w, std::atof(argv[3]), std::atof(argv[4]));
    if (hz <= 0) return 1;
    std::printf("%.4f\n", hz);
    return 0;
  }
  if (cmd == "zero-runs" && argc >= 5) {
    const int least = argc >= 6 ? std::atoi(argv[5]) : kDropoutFrames;
    std::printf("%zu\n",
                ZeroRuns(w, std::atof(argv[3]), std::atof(argv[4]), std::max(1, least)).size());
    return 0;
  }
  std::fprintf(stderr, "wav_probe: unknown command %s\n", cmd.c_str());
  return 2;
}
