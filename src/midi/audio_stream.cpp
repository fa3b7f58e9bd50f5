#include "midi/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

namespace quellwyn::midi {
namespace {

// About -54 dBFS. A released piano note takes some ten seconds to fall below 16-bit silence;
// below this it is the last whisper of its tail, and the pause fades it out.
constexpr float kQuiet = 1.0f / 512.0f;

}  // namespace

AudioStream::AudioStream() : AudioStream(DefaultAudioBackends()) {}

AudioStream::AudioStream(std::vector<AudioBackendFactory> backends, Timing timing)
    : factories_(std::move(backends)), timing_(timing) {
  supervisor_ = std::thread([this] { superviseReconnects(); });
}

AudioStream::~AudioStream() {
  close();
}

bool AudioStream::attach(AudioSource* source) {
  {
    std::lock_guard lock(mutex_);
    if (!backend_ && !openLocked()) return false;
  }
  if (std::any_of(sources_.begin(), sources_.end(), [&](auto& s) { return s.load() == source; }))
    return true;
  for (auto& slot : sources_) {
    AudioSource* expected = nullptr;
    if (slot.compare_exchange_strong(expected, source)) {
      wake();
      return true;
    }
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

void AudioStream::wake() {
  activity_.fetch_add(1);
  if (!paused_.exchange(false)) return;
  std::lock_guard lock(mutex_);
  if (backend_) backend_->resume();
}

bool AudioStream::render(float* left, float* right, int frames) noexcept {
  const std::uint64_t activity = activity_.load();
  if (activity != lastActivity_) {
    lastActivity_ = activity;
    silentFrames_ = 0;
  }
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  bool running = false;
  inProcess_.fetch_add(1);
  for (auto& slot : sources_) {
    if (AudioSource* s = slot.load()) {
      s->render(left, right, frames);
      running = running || s->keepsStreamRunning();
    }
  }
  inProcess_.fetch_sub(1);

  // A backend that cannot pause (the WAV file, a device) needs no watch on the silence.
  if (!pausable_) return false;
  float peak = 0.0f;
  for (int i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  if (running || peak > kQuiet) {
    silentFrames_ = 0;
    return false;
  }
  silentFrames_ = std::min(silentFrames_ + frames, timing_.idleFramesBeforePause);
  if (silentFrames_ < timing_.idleFramesBeforePause) return false;
  // Pause only if no wake came in meanwhile; a wake after this point sees paused_ and resumes.
  paused_.store(true);
  if (activity_.load() != activity) {
    paused_.store(false);
    return false;
  }
  // The block ends the sound until the next resume: fade what is left of the tail, no click.
  for (int i = 0; i < frames; ++i) {
    const float gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(frames);
    left[i] *= gain;
    right[i] *= gain;
  }
  return true;
}

void AudioStream::lost(const std::string& reason) noexcept {
  std::lock_guard lock(eventMutex_);
  lostPending_ = true;
  lostReason_ = reason;
  event_.notify_all();
}

bool AudioStream::openLocked(int only) {
  for (int i = 0; i < static_cast<int>(factories_.size()); ++i) {
    if (only >= 0 && i != only) continue;
    std::unique_ptr<AudioBackend> backend = factories_[static_cast<std::size_t>(i)]();
    if (!backend) continue;
    pausable_ = backend->canPause();
    paused_.store(false);
    if (!backend->open(*this)) continue;
    std::fprintf(stderr, "audio: %s%s\n", everOpened_ ? "back, " : "",
                 backend->description().c_str());
    backend_ = std::move(backend);
    backendIndex_ = i;
    everOpened_ = true;
    return true;
  }
  return false;
}

void AudioStream::closeBackendLocked() {
  if (!backend_) return;
  backend_->close();
  backend_.reset();
  paused_.store(false);
}

void AudioStream::superviseReconnects() {
  std::unique_lock events(eventMutex_);
  while (true) {
    event_.wait(events, [&] { return stopping_ || lostPending_; });
    if (stopping_) return;
    lostPending_ = false;
    const std::string reason = lostReason_;
    events.unlock();
    int lostIndex = -1;
    {
      std::lock_guard lock(mutex_);
      lostIndex = backendIndex_;
      closeBackendLocked();
    }
    std::fprintf(stderr, "audio: lost (%s), trying again every %lld s\n", reason.c_str(),
                 static_cast<long long>(timing_.retryInterval.count() / 1000));
    events.lock();
    while (!stopping_) {
      if (event_.wait_for(events, timing_.retryInterval, [&] { return stopping_; })) break;
      events.unlock();
      bool open = false;
      {
        std::lock_guard lock(mutex_);
        // A device chosen again from the menu may have opened it meanwhile. Only the server
        // that went away is asked: the others were passed over for it at the start.
        open = backend_ != nullptr || openLocked(lostIndex);
      }
      events.lock();
      if (open) break;
    }
  }
}

bool AudioStream::isOpen() const {
  std::lock_guard lock(mutex_);
  return backend_ != nullptr;
}

std::string AudioStream::driverName() const {
  std::lock_guard lock(mutex_);
  return backend_ ? backend_->name() : std::string();
}

std::string AudioStream::description() const {
  std::lock_guard lock(mutex_);
  return backend_ ? backend_->description() : std::string();
}

void AudioStream::close() {
  std::lock_guard closing(closeMutex_);
  {
    std::lock_guard events(eventMutex_);
    stopping_ = true;
    event_.notify_all();
  }
  if (supervisor_.joinable()) supervisor_.join();
  std::lock_guard lock(mutex_);
  closeBackendLocked();
}

bool AudioStream::close(std::chrono::milliseconds limit) {
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  // Left to run on its own if it overstays: a thread stuck in a frozen server cannot be joined.
  std::thread([this, finished] {
    close();
    finished->set_value();
  }).detach();
  return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace quellwyn::midi
