// The buffer latency of the audio stream the piano opens here: which driver answered, and how
// many milliseconds of sound its buffer holds.
#include <cstdio>

#include "midi/audio_stream.h"
#include "midi/embedded_synth.h"

int main() {
  quellwyn::midi::SilenceFluidSynthLog();
  quellwyn::midi::AudioStream stream;
  quellwyn::midi::EmbeddedSynth synth("");
  if (!stream.attach(&synth)) {
    std::printf("no audio stream could be opened (no sound card, no sound server)\n");
    std::printf("configured buffer: %d periods of %d frames at %d Hz = %.2f ms\n",
                quellwyn::midi::AudioStream::kPeriods, quellwyn::midi::AudioStream::kPeriodFrames,
                quellwyn::midi::AudioMixer::kSampleRate,
                quellwyn::midi::AudioStream::kPeriods * quellwyn::midi::AudioStream::kPeriodFrames * 1000.0 /
                    quellwyn::midi::AudioMixer::kSampleRate);
    return 0;
  }
  std::printf("driver %s: buffer latency %.2f ms\n", stream.driverName().c_str(), stream.bufferLatencyMs());
  stream.detach(&synth);
  stream.close();
  return 0;
}
