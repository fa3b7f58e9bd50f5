// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav_sink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "log/log.h"

namespace quellwyn::audio {
namespace {

using Clock = std::chrono::steady_clock;

// About eleven seconds of stereo at 48 kHz: a disk would have to stall longer than that before
// the rendering waited for it.
constexpr std::size_t kRingSamples = std::size_t{1} << 20;
// A rendering this late has run several periods together: worth a line in the log.
constexpr auto kLagWorthTelling = std::chrono::milliseconds(20);
// How often the writer looks for rendered sound: a file read while the program runs is this
// far behind at most.
constexpr auto kWriterLook = std::chrono::milliseconds(5);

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
  ring_.assign(kRingSamples, 0);
  writeHeader();
  running_ = true;
  writeThread_ = std::thread([this] { writeLoop(); });
  renderThread_ = std::thread([this] { renderLoop(); });
  return true;
}

void WavSink::stop() {
  running_ = false;
  if (renderThread_.joinable()) renderThread_.join();
  if (writeThread_.joinable()) writeThread_.join();
  if (file_) {
    writeRendered();  // what the writer had not taken yet, and the last lag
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

void WavSink::renderLoop() {
  const auto frames = static_cast<std::size_t>(periodFrames_);
  const std::uint64_t samples = 2 * frames;
  const std::uint64_t mask = ring_.size() - 1;
  std::vector<float> left(frames);
  std::vector<float> right(frames);
  // Paced by absolute deadlines so the file keeps real time without drifting.
  const auto start = Clock::now();
  const auto due = [&](std::uint64_t frame) {
    return start + std::chrono::nanoseconds(frame * 1'000'000'000ull /
                                            static_cast<std::uint64_t>(sampleRate_));
  };
  std::uint64_t framesDone = 0;
  bool lagging = false;
  Lag lag;
  while (running_) {
    const auto late = Clock::now() - due(framesDone);
    if (late > kLagWorthTelling) {
      if (!lagging) lag = {framesDone, 0};
      lagging = true;
      lag.milliseconds = std::max<std::int64_t>(
          lag.milliseconds, std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
    } else if (lagging) {
      lags_.Push(lag);
      lagging = false;
    }

    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    render_(left.data(), right.data(), periodFrames_);
    const std::uint64_t at = rendered_.load(std::memory_order_relaxed);
    // Only a disk stalled for longer than the whole ring holds the rendering back.
    while (at + samples - written_.load(std::memory_order_acquire) > ring_.size()) {
      if (!running_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::size_t i = 0; i < frames; ++i) {
      ring_[(at + 2 * i) & mask] = ToPcm(left[i]);
      ring_[(at + 2 * i + 1) & mask] = ToPcm(right[i]);
    }
    rendered_.store(at + samples, std::memory_order_release);
    framesDone += frames;
    std::this_thread::sleep_until(due(framesDone));
  }
  if (lagging) lags_.Push(lag);
}

void WavSink::writeLoop() {
  while (running_) {
    if (!writeRendered()) std::this_thread::sleep_for(kWriterLook);
  }
}

bool WavSink::writeRendered() {
  for (Lag lag; lags_.Pop(lag);) {
    log::Line("audio", "wav: the rendering fell %lld ms behind the clock at %.3f s",
              static_cast<long long>(lag.milliseconds),
              static_cast<double>(lag.atFrame) / sampleRate_);
  }
  const std::uint64_t end = rendered_.load(std::memory_order_acquire);
  std::uint64_t from = written_.load(std::memory_order_relaxed);
  if (from == end) return false;
  while (from < end) {
    const std::size_t offset = from & (ring_.size() - 1);
    const std::size_t count = std::min<std::uint64_t>(end - from, ring_.size() - offset);
    std::fwrite(ring_.data() + offset, sizeof(std::int16_t), count, file_);
    from += count;
    dataBytes_ += count * sizeof(std::int16_t);
    sinceHeader_ += count / 2;
  }
  written_.store(from, std::memory_order_release);
  if (sinceHeader_ >= static_cast<std::uint64_t>(sampleRate_) / 10) {
    writeHeader();
    sinceHeader_ = 0;
  } else {
    std::fflush(file_);
  }
  return true;
}

}  // namespace quellwyn::audio
