// SPDX-License-Identifier: GPL-3.0-or-later
// The audio stream the piano opens here: which backend answered, and the period and latency
// it was granted.
#include <cstdio>

#include "audio/audio_stream.h"
#include "audio/embedded_synth.h"

int main() {
  quellwyn::audio::SilenceFluidSynthLog();
  quellwyn::audio::AudioStream stream;
  quellwyn::audio::EmbeddedSynth synth("");
  if (!stream.attach(&synth)) {
    std::printf("no audio stream could be opened (no sound card, no sound server)\n");
    return 0;
  }
  std::printf("%s: %s\n", stream.driverName().c_str(), stream.description().c_str());
  stream.detach(&synth);
  stream.close();
  return 0;
}
