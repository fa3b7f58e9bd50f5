// Listens to a WAV file written by the piano's file sink, for the end-to-end scripts.
//   wav_probe first-sound <wav>                     seconds to the first audible sample
//   wav_probe new-note <wav> <at_seconds>           MIDI note that began at that time
//   wav_probe onsets <wav> [ratio]                  start times of notes, one per line
//   wav_probe peak <wav> <from_s> <to_s>            peak amplitude in a stretch
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Wav {
  int rate = 0;
  std::vector<float> mono;
};

std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
  return v;
}

Wav Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  if (b.size() < 44) return w;
  w.rate = int(Le(b, 24, 4));
  const int channels = int(Le(b, 22, 2));
  // The size fields may lag behind a file still being written: read what is there.
  for (std::size_t at = 44; at + 2 * std::size_t(channels) <= b.size();
       at += 2 * std::size_t(channels)) {
    float sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += float(std::int16_t(Le(b, at + 2 * std::size_t(c), 2))) / 32768.0f;
    w.mono.push_back(sum / float(channels));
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

// Level of the signal's first difference, 1 ms a step: a hammer's strike is rich in high
// partials, so this rises sharply at every new note even over a note still sounding.
std::vector<double> AttackEnvelope(const Wav& w, int hop) {
  std::vector<double> env;
  for (std::size_t at = 1; at + std::size_t(hop) <= w.mono.size(); at += std::size_t(hop)) {
    double e = 0;
    for (int i = 0; i < hop; ++i) {
      const double d = double(w.mono[at + std::size_t(i)]) - w.mono[at + std::size_t(i) - 1];
      e += d * d;
    }
    env.push_back(std::sqrt(e / hop));
  }
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wav_probe first-sound|new-note|onsets|peak <wav> ...\n");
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
    // A note begins where the attack level jumps well above what it was a moment before.
    const double ratio = argc >= 4 ? std::atof(argv[3]) : 3.0;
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
  if (cmd == "peak" && argc >= 5) {
    const auto a = std::size_t(std::atof(argv[3]) * w.rate);
    const auto b = std::min(w.mono.size(), std::size_t(std::atof(argv[4]) * w.rate));
    float peak = 0;
    for (std::size_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(w.mono[i]));
    std::printf("%.5f\n", double(peak));
    return 0;
  }
  std::fprintf(stderr, "wav_probe: unknown command %s\n", cmd.c_str());
  return 2;
}
