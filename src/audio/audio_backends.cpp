// SPDX-License-Identifier: GPL-3.0-or-later
// The backends besides our sound-server clients: FluidSynth's own drivers for a desktop without a
// sound server, and the WAV file that tests and benchmarks listen to.
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/audio_source.h"
#include "audio/jack_backend.h"
#include "audio/pipewire_backend.h"
#include "audio/pulse_backend.h"
#include "audio/wav_sink.h"

namespace quellwyn::audio {
namespace {

constexpr int kPeriodFrames = 64;

std::string Describe(const std::string& name, int frames, int periods) {
  char text[96];
  std::snprintf(text, sizeof text, "%s, %d frames, %.1f ms", name.c_str(), frames,
                frames * periods * 1000.0 / AudioMixer::kSampleRate);
  return text;
}

// A FluidSynth driver straight to a device: small periods are safe there, there is no server
// whose buffer they would starve.
class FluidDriverBackend final : public AudioBackend {
 public:
  explicit FluidDriverBackend(std::string driver) : driverName_(std::move(driver)) {}
  ~FluidDriverBackend() override { close(); }

  bool open(AudioClient& client) override {
    client_ = &client;
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", AudioMixer::kSampleRate);
    fluid_settings_setint(settings_, "audio.period-size", kPeriodFrames);
    fluid_settings_setint(settings_, "audio.periods", kPeriods);
    fluid_settings_setint(settings_, "audio.realtime-prio", 70);
    if (fluid_settings_setstr(settings_, "audio.driver", driverName_.c_str()) == FLUID_OK)
      driver_ = new_fluid_audio_driver2(settings_, Callback, this);
    if (driver_ == nullptr) close();
    return driver_ != nullptr;
  }

  void close() override {
    if (driver_ != nullptr) delete_fluid_audio_driver(driver_);
    driver_ = nullptr;
    if (settings_ != nullptr) delete_fluid_settings(settings_);
    settings_ = nullptr;
  }

  bool mayWaitForASoundServer() const override { return true; }
  int periodFrames() const override { return kPeriodFrames; }
  std::string name() const override { return driverName_; }
  std::string description() const override {
    return Describe(driverName_, kPeriodFrames, kPeriods);
  }

 private:
  static constexpr int kPeriods = 2;

  static int Callback(void* self, int len, int, float*[], int nout, float* out[]) {
    if (nout < 2) return FLUID_FAILED;
    static_cast<FluidDriverBackend*>(self)->client_->render(out[0], out[1], len);
    return FLUID_OK;
  }

  std::string driverName_;
  AudioClient* client_ = nullptr;
  fluid_settings_t* settings_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
};

class WavBackend final : public AudioBackend {
 public:
  explicit WavBackend(std::string path) : path_(std::move(path)) {}
  ~WavBackend() override { close(); }

  bool open(AudioClient& client) override {
    sink_ =
        std::make_unique<WavSink>(path_, AudioMixer::kSampleRate, kPeriodFrames,
                                  [&client](float* l, float* r, int n) { client.render(l, r, n); });
    if (!sink_->start()) sink_.reset();
    return sink_ != nullptr;
  }
  void close() override {
    if (sink_) sink_->stop();
    sink_.reset();
  }
  std::string name() const override { return "wav"; }
  std::string description() const override { return Describe("wav", kPeriodFrames, 1); }

 private:
  std::string path_;
  std::unique_ptr<WavSink> sink_;
};

}  // namespace

std::vector<AudioBackendFactory> DefaultAudioBackends() {
  if (const char* path = std::getenv("QUELLWYN_AUDIO_FILE"); path && *path) {
    return {[file = std::string(path)] { return std::make_unique<WavBackend>(file); }};
  }
  std::vector<AudioBackendFactory> backends = {
      [] { return std::make_unique<PipeWireBackend>(); },
      [] { return std::make_unique<JackBackend>(); },
      [] { return std::make_unique<PulseBackend>(); },
  };
  // FluidSynth's pipewire driver is left out (where built, it forces the whole graph to its
  // period), and so is jack, whose client would start a JACK server of its own: ours never does.
  for (const char* driver : {"alsa", "sdl2"}) {
    backends.push_back(
        [name = std::string(driver)] { return std::make_unique<FluidDriverBackend>(name); });
  }
  return backends;
}

}  // namespace quellwyn::audio
