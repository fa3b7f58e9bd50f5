// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/dropout_counter.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace quellwyn::audio {

// Our own client of the PulseAudio protocol, which PulseAudio and PipeWire (through
// pipewire-pulse) both speak. It asks for the latency itself, because FluidSynth's pulse driver
// turns its period into the server's whole buffer: 2 x 64 frames dropped out constantly and 512
// frames was the smallest that stayed clean. Here the server keeps kTargetFrames queued and asks
// for kRequestFrames at a time, writing on its requests from the asynchronous API's thread.
class PulseBackend final : public AudioBackend {
 public:
  static constexpr int kTargetFrames = 480;   // 10 ms queued in all
  static constexpr int kRequestFrames = 120;  // refilled 2.5 ms at a time

  PulseBackend() = default;
  ~PulseBackend() override;
  PulseBackend(const PulseBackend&) = delete;
  PulseBackend& operator=(const PulseBackend&) = delete;

  bool open(AudioClient& client) override;
  void close() override;
  bool probe() override;
  bool timedOut() const override { return timedOut_; }
  bool canPause() const override { return true; }
  void resume() override;
  std::string name() const override { return "pulseaudio"; }
  std::string description() const override { return description_; }

  // Times the server found the buffer empty since the open.
  int dropouts() const override { return dropouts_.count(); }
  int periodFrames() const override { return requestFrames_.load(); }
  // Asks for `frames` at a time, with four such requests queued in all.
  bool setPeriodFrames(int frames) override;

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);

  // With the main loop locked: waits until `done` holds, the deadline passes or the
  // connection fails.
  template <class Done>
  bool waitLocked(Done done);
  bool startLoop();
  // Connects the context, with a deadline that endDeadlineLocked() removes.
  bool connectContextLocked();
  void endDeadlineLocked();
  bool connectLocked();
  void write(std::size_t bytes);
  void reportLost(const char* what);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* deadline_ = nullptr;
  AudioClient* client_ = nullptr;
  bool timedOut_ = false;
  bool closing_ = false;
  bool lostReported_ = false;
  std::string server_;
  std::string description_;
  std::vector<float> left_, right_;
  std::atomic<int> underflows_{0};
  DropoutCounter dropouts_;  // the underflows a player hears, on the main loop's thread
  std::atomic<int> requestFrames_{kRequestFrames};
};

}  // namespace quellwyn::audio
