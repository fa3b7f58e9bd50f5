// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/spsc_queue.h"

namespace quellwyn::audio {

// A sound card made of a file: a thread renders one period at a time, paced by the monotonic
// clock, and a second thread appends what it rendered to a 16-bit stereo WAV. The header is kept
// valid as it grows, so the file can be read while the program runs or after it was killed.
//
// The file is written apart from the rendering because a write can wait on a busy disk: while
// the rendering waits, every note played meanwhile lands in the same period, and a rhythm
// heard in the file would not be the one played.
class WavSink {
 public:
  using Render = std::function<void(float* left, float* right, int frames)>;

  WavSink(std::string path, int sampleRate, int periodFrames, Render render);
  ~WavSink();
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  bool start();
  void stop();

 private:
  // A stretch in which the rendering fell more than 20 ms behind the clock.
  struct Lag {
    std::uint64_t atFrame = 0;
    std::int64_t milliseconds = 0;
  };

  void renderLoop();
  void writeLoop();
  // Appends whatever the rendering has left in the ring; true when it found any.
  bool writeRendered();
  void writeHeader();

  std::string path_;
  int sampleRate_;
  int periodFrames_;
  Render render_;
  std::FILE* file_ = nullptr;
  std::uint64_t dataBytes_ = 0;    // writer only
  std::uint64_t sinceHeader_ = 0;  // writer only

  // Interleaved 16-bit samples from the rendering to the writer, about eleven seconds' worth.
  std::vector<std::int16_t> ring_;
  std::atomic<std::uint64_t> rendered_{0};  // samples put in the ring
  std::atomic<std::uint64_t> written_{0};   // samples taken out
  base::SpscQueue<Lag, 64> lags_;

  std::atomic<bool> running_{false};
  std::thread renderThread_;
  std::thread writeThread_;
};

}  // namespace quellwyn::audio
