#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "midi/audio_source.h"

namespace quellwyn::midi {

class WavSink;

// The one output stream of the program. The piano synth and the accompaniment engine attach
// to it; it mixes them in the audio thread. The stream opens on the first attach: through
// FluidSynth's drivers tried in turn with a small buffer, or, when QUELLWYN_AUDIO_FILE is set,
// through a WAV file written in real time.
class AudioStream final : public AudioMixer {
 public:
  static constexpr int kPeriodFrames = 64;
  static constexpr int kPeriods = 2;

  AudioStream();
  ~AudioStream() override;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  bool attach(AudioSource* source) override;
  void detach(AudioSource* source) override;

  // Stops the audio thread; the sources may be destroyed afterwards.
  void close();

  bool isOpen() const { return driver_ != nullptr || wav_ != nullptr; }
  // The driver that opened ("pipewire", "alsa", "wav", ...), empty while closed.
  const std::string& driverName() const { return driverName_; }
  // Latency of the buffer in use, in milliseconds.
  double bufferLatencyMs() const;

  // Mixes every attached source into the zeroed buffers. Called by the audio thread.
  void process(float* left, float* right, int frames) noexcept;

 private:
  bool open();

  std::array<std::atomic<AudioSource*>, 4> sources_{};
  std::atomic<int> inProcess_{0};
  void* settings_ = nullptr;  // fluid_settings_t
  void* driver_ = nullptr;    // fluid_audio_driver_t
  std::unique_ptr<WavSink> wav_;
  std::string driverName_;
  int bufferFrames_ = 0;
  bool failed_ = false;
};

}  // namespace quellwyn::midi
