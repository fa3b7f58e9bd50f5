#include "midi/audio_stream.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <thread>

#include "midi/wav_sink.h"

namespace quellwyn::midi {
namespace {

// FluidSynth's default is alsa alone; a desktop today mostly runs PipeWire or PulseAudio.
constexpr const char* kDrivers[] = {"pipewire", "pulseaudio", "alsa", "sdl2"};

int DriverCallback(void* data, int len, int /*nfx*/, float* /*fx*/[], int nout, float* out[]) {
  if (nout < 2) return FLUID_FAILED;
  static_cast<AudioStream*>(data)->process(out[0], out[1], len);
  return FLUID_OK;
}

}  // namespace

AudioStream::AudioStream() = default;

AudioStream::~AudioStream() {
  close();
}

bool AudioStream::attach(AudioSource* source) {
  if (!isOpen() && !open()) return false;
  for (auto& slot : sources_) {
    AudioSource* expected = nullptr;
    if (slot.load() == source) return true;
    if (slot.compare_exchange_strong(expected, source)) return true;
  }
  return false;
}

void AudioStream::detach(AudioSource* source) {
  for (auto& slot : sources_) {
    AudioSource* expected = source;
    slot.compare_exchange_strong(expected, nullptr);
  }
  // The audio thread may still be inside the source's render: wait until it has left.
  while (inProcess_.load() != 0) std::this_thread::yield();
}

void AudioStream::process(float* left, float* right, int frames) noexcept {
  inProcess_.fetch_add(1);
  for (auto& slot : sources_) {
    if (AudioSource* s = slot.load()) s->render(left, right, frames);
  }
  inProcess_.fetch_sub(1);
}

double AudioStream::bufferLatencyMs() const {
  return bufferFrames_ * 1000.0 / kSampleRate;
}

bool AudioStream::open() {
  if (failed_) return false;
  if (const char* path = std::getenv("QUELLWYN_AUDIO_FILE"); path && *path) {
    wav_ = std::make_unique<WavSink>(path, kSampleRate, kPeriodFrames,
                                     [this](float* l, float* r, int n) { process(l, r, n); });
    if (!wav_->start()) {
      wav_.reset();
      failed_ = true;
      return false;
    }
    driverName_ = "wav";
    bufferFrames_ = kPeriodFrames;
    return true;
  }

  auto* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(settings, "audio.period-size", kPeriodFrames);
  fluid_settings_setint(settings, "audio.periods", kPeriods);
  fluid_settings_setint(settings, "audio.realtime-prio", 70);
  fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "music");
  for (const char* name : kDrivers) {
    if (fluid_settings_setstr(settings, "audio.driver", name) != FLUID_OK) continue;
    if (auto* driver = new_fluid_audio_driver2(settings, DriverCallback, this)) {
      settings_ = settings;
      driver_ = driver;
      driverName_ = name;
      bufferFrames_ = kPeriodFrames * kPeriods;
      return true;
    }
  }
  delete_fluid_settings(settings);
  failed_ = true;
  return false;
}

void AudioStream::close() {
  if (driver_) delete_fluid_audio_driver(static_cast<fluid_audio_driver_t*>(driver_));
  driver_ = nullptr;
  if (settings_) delete_fluid_settings(static_cast<fluid_settings_t*>(settings_));
  settings_ = nullptr;
  if (wav_) wav_->stop();
  wav_.reset();
  driverName_.clear();
}

}  // namespace quellwyn::midi
