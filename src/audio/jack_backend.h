// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "audio/audio_backend.h"

namespace quellwyn::audio {

// A client of a plain JACK server (jackd), for a desktop where JACK holds the sound card and no
// PipeWire answers: there every other way to the speakers fights JACK for the device. The
// client "quellwyn" (shown as 电子琴 where a patchbay reads JACK's metadata) has two output
// ports, left and right, connected at the open to the first two physical playback ports, and
// renders straight into their buffers in JACK's process callback.
//
// libjack waits for the server's reply without a limit, so every call that needs one runs on a
// thread of its own, which is left to itself if the server does not answer in time. Nothing is
// tried while no server's socket is there: a desktop without JACK pays a stat() for it.
class JackBackend final : public AudioBackend {
 public:
  static constexpr const char* kClientName = "quellwyn";
  static constexpr const char* kLeftPort = "left";
  static constexpr const char* kRightPort = "right";
  // How long the open and the probe wait for the server's answer.
  static constexpr std::chrono::milliseconds kAnswerLimit{1000};
  // How long close() waits for the server to let the client go.
  static constexpr std::chrono::milliseconds kCloseLimit{1000};
  // How long a client of a server that ended is kept before it is closed: about the time jackd
  // takes to end. Shorter than the stream's two seconds between tries, so that the next server
  // is tried on time.
  static constexpr std::chrono::milliseconds kEndedServerGrace{1000};

  JackBackend();
  ~JackBackend() override;
  JackBackend(const JackBackend&) = delete;
  JackBackend& operator=(const JackBackend&) = delete;

  bool open(AudioClient& client) override;
  void close() override;
  bool probe() override;
  bool timedOut() const override { return timedOut_; }
  // libjack runs the process thread at the priority the server gives its clients, under its
  // own; one raised above it would keep the server from its work.
  bool wantsRealtime() const override { return false; }
  // JACK has no pause: a client's process callback runs every cycle while it is active.
  bool canPause() const override { return false; }
  int dropouts() const override;
  int periodFrames() const override;
  // The period is the whole server's, set by its user for every client.
  bool setPeriodFrames(int /*frames*/) override { return false; }
  std::string name() const override { return "jack"; }
  std::string description() const override { return description_; }

 private:
  struct Session;

  std::shared_ptr<Session> session_;
  bool timedOut_ = false;
  std::string description_;
};

}  // namespace quellwyn::audio
