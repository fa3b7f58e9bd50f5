// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace quellwyn::audio {

// A sound card made of a file: a thread renders one period at a time, paced by the monotonic
// clock, and appends it to a 16-bit stereo WAV. The header is kept valid as it grows, so the
// file can be read while the program runs or after it was killed.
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
  void run();
  void writeHeader();

  std::string path_;
  int sampleRate_;
  int periodFrames_;
  Render render_;
  std::FILE* file_ = nullptr;
  std::uint64_t dataBytes_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace quellwyn::audio
