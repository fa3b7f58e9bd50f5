// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav_sink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quellwyn::audio {
namespace {

void PutLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::int16_t ToPcm(float s) {
  return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

WavSink::WavSink(std::string path, int sampleRate, int periodFrames, Render render)
    : path_(std::move(path)),
      sampleRate_(sampleRate),
      periodFrames_(periodFrames),
      render_(std::move(render)) {}

WavSink::~WavSink() {
  stop();
}

bool WavSink::start() {
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) return false;
  writeHeader();
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void WavSink::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (file_) {
    writeHeader();
    std::fclose(file_);
    file_ = nullptr;
  }
}

void WavSink::writeHeader() {
  const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes_, 0xFFFFFFF0u));
  std::vector<unsigned char> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  PutLe(h, 36 + data, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, 2, 2);  // stereo
  PutLe(h, static_cast<std::uint32_t>(sampleRate_), 4);
  PutLe(h, static_cast<std::uint32_t>(sampleRate_) * 4, 4);
  PutLe(h, 4, 2);
  PutLe(h, 16, 2);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  PutLe(h, data, 4);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file_);
  std::fseek(file_, 0, SEEK_END);
  std::fflush(file_);
}

void WavSink::run() {
  using Clock = std::chrono::steady_clock;
  std::vector<float> left(static_cast<std::size_t>(periodFrames_));
  std::vector<float> right(left.size());
  std::vector<std::int16_t> pcm(left.size() * 2);
  const auto start = Clock::now();
  std::uint64_t framesDone = 0;
  std::uint64_t sinceHeader = 0;
  while (running_) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    render_(left.data(), right.data(), periodFrames_);
    for (std::size_t i = 0; i < left.size(); ++i) {
      pcm[2 * i] = ToPcm(left[i]);
      pcm[2 * i + 1] = ToPcm(right[i]);
    }
    std::fwrite(pcm.data(), sizeof(std::int16_t), pcm.size(), file_);
    dataBytes_ += pcm.size() * sizeof(std::int16_t);
    framesDone += static_cast<std::uint64_t>(periodFrames_);
    sinceHeader += static_cast<std::uint64_t>(periodFrames_);
    if (sinceHeader >= static_cast<std::uint64_t>(sampleRate_) / 10) {
      writeHeader();
      sinceHeader = 0;
    }
    // Pace by absolute deadlines so the file keeps real time without drifting.
    const auto due = start + std::chrono::nanoseconds(framesDone * 1'000'000'000ull /
                                                      static_cast<std::uint64_t>(sampleRate_));
    std::this_thread::sleep_until(due);
  }
}

}  // namespace quellwyn::audio
