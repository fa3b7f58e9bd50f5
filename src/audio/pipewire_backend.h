// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;
struct spa_loop;

namespace quellwyn::audio {

// A native PipeWire client. Through pipewire-pulse the piano waits behind that server's own
// 16 ms buffer; as a pw_stream it renders straight into the graph's buffer in the process
// callback, on the real-time data thread PipeWire's own rt module sets up, and asks the graph
// for a 128-frame quantum (2.7 ms at 48 kHz).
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
  std::string name() const override { return "pipewire"; }
  std::string description() const override { return description_; }

 private:
  struct Listeners;

  // Connects to the server and waits, with the loop locked, until it answers a round trip.
  bool connectLocked();
  bool waitLocked(const std::atomic<bool>& done);
  void process() noexcept;
  void reportLost(const std::string& why);
  static int PauseOnLoop(struct spa_loop*, bool, std::uint32_t, const void*, std::size_t,
                         void* self);
  void closeLocked();

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  Listeners* listeners_ = nullptr;
  AudioClient* client_ = nullptr;

  std::atomic<bool> synced_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> failed_{false};
  std::atomic<int> firstQuantum_{0};
  std::atomic<bool> pauseWanted_{false};
  bool running_ = false;  // the stream ran: a failure from now on is a loss, not a failed open
  bool lostReported_ = false;
  bool timedOut_ = false;
  int syncSeq_ = -1;
  std::string serverVersion_;
  std::string description_;
  std::vector<float> left_, right_;  // the process callback's scratch pair, sized at open
};

}  // namespace quellwyn::audio
