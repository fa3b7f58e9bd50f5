// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/dropout_counter.h"

struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_stream;
struct pw_thread_loop;
struct spa_io_position;
struct spa_loop;

namespace quellwyn::audio {

// A native PipeWire client. Through pipewire-pulse the piano waits behind that server's own
// 16 ms buffer; as a pw_stream it renders straight into the graph's buffer in the process
// callback, on the real-time data thread PipeWire's own rt module sets up, and asks the graph
// for a 128-frame quantum (2.7 ms at 48 kHz), in the graph's own rate.
//
// A PipeWire that answers is no proof that it plays: several desktops run it beside PulseAudio
// for screen sharing only, with no sink. So the open succeeds only once the graph has asked the
// stream for sound, and the probe only where the server has a sink.
class PipeWireBackend final : public AudioBackend {
 public:
  static constexpr int kQuantumFrames = 128;

  PipeWireBackend();
  ~PipeWireBackend() override;
  PipeWireBackend(const PipeWireBackend&) = delete;
  PipeWireBackend& operator=(const PipeWireBackend&) = delete;

  bool open(AudioClient& client) override;
  void close() override;
  bool probe() override;
  bool timedOut() const override { return timedOut_; }
  bool canPause() const override { return true; }
  void resume() override;
  // Cycles this node finished after the graph's deadline, and cycles the graph's clock skipped.
  int dropouts() const override { return dropouts_.count(); }
  int periodFrames() const override { return periodFrames_.load(); }
  bool setPeriodFrames(int frames) override;
  std::string name() const override { return "pipewire"; }
  std::string description() const override { return description_; }

 private:
  struct Listeners;

  // Starts the loop and makes the context, once per backend.
  bool startLoop(const char* name);
  // Connects to the server and waits, with the loop locked, until it answers a round trip; the
  // server's sinks and clock rate are known then.
  bool connectLocked();
  bool waitLocked(const std::atomic<bool>& done);
  // The node.latency property: the period in the graph's rate.
  std::string latencyLocked(int frames) const;
  void disconnectLocked();
  void process() noexcept;
  void reportLost(const std::string& why);
  static int PauseOnLoop(struct spa_loop*, bool, std::uint32_t, const void*, std::size_t,
                         void* self);

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  pw_stream* stream_ = nullptr;
  std::atomic<spa_io_position*> position_{nullptr};  // the graph's clock, for the process callback
  Listeners* listeners_ = nullptr;
  AudioClient* client_ = nullptr;

  std::atomic<bool> synced_{false};
  std::atomic<bool> played_{false};  // the graph asked the stream for sound
  std::atomic<bool> failed_{false};
  std::atomic<int> firstQuantum_{0};
  std::atomic<bool> pauseWanted_{false};
  DropoutCounter dropouts_;
  std::atomic<bool> resumed_{false};
  std::uint64_t lastPosition_ = 0;  // the process callback's only
  std::uint64_t lastDuration_ = 0;
  std::atomic<int> periodFrames_{kQuantumFrames};
  int sinks_ = 0;          // counted in the registry at the connection
  int graphRate_ = 48000;  // the graph's clock rate, from the server's settings
  bool running_ = false;  // the stream ran: a failure from now on is a loss, not a failed open
  bool lostReported_ = false;
  bool timedOut_ = false;
  int syncSeq_ = -1;
  std::string serverVersion_;
  std::string description_;
  std::vector<float> left_, right_;  // the process callback's scratch pair, sized at open
};

}  // namespace quellwyn::audio
