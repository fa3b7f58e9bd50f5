// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

#include "audio/realtime_priority.h"
#include "log/log.h"

namespace quellwyn::audio {
namespace {

// About -54 dBFS. A released piano note takes some ten seconds to fall below 16-bit silence;
// below this it is the last whisper of its tail, and the pause fades it out.
constexpr float kQuiet = 1.0f / 512.0f;
// Below the sound server's own threads (PulseAudio and PipeWire take 88 and above where they can).
constexpr int kRealtimePriority = 70;

}  // namespace

AudioStream::AudioStream() : AudioStream(DefaultAudioBackends()) {}

AudioStream::AudioStream(std::vector<AudioBackendFactory> backends, Timing timing)
    : factories_(std::move(backends)), timing_(timing) {
  worker_ = std::thread([this] { run(); });
}

AudioStream::~AudioStream() {
  close();
}

bool AudioStream::attach(AudioSource* source) {
  bool added = false;
  {
    std::lock_guard lock(sourcesMutex_);
    if (std::none_of(sources_.begin(), sources_.end(),
                     [&](auto& s) { return s.load() == source; })) {
      for (auto& slot : sources_) {
        AudioSource* expected = nullptr;
        if (slot.compare_exchange_strong(expected, source)) {
          added = true;
          break;
        }
      }
      if (!added) return false;
    }
    if (isOpen()) {
      source->streamRunning(true);
      wake();
      return true;
    }
    // Nothing is rendered until a backend runs: the source must not start notes meanwhile.
    source->streamRunning(false);
  }

  std::unique_lock events(eventMutex_);
  // Another source already waits for an opening, or gave up waiting for it: join it.
  if (attempt_ == Attempt::kOpening || (attempt_ == Attempt::kWaiting && retrying_)) return true;
  openRequested_ = true;
  attempt_ = Attempt::kOpening;
  event_.notify_all();
  const bool decided = event_.wait_for(events, timing_.openWait,
                                       [&] { return stopping_ || attempt_ != Attempt::kOpening; });
  if (decided && attempt_ == Attempt::kOpened) return true;
  if (decided && attempt_ == Attempt::kFailed) {
    events.unlock();
    if (added) detach(source);
    return false;
  }
  log::Line("audio", "the sound server has not answered yet, waiting for it");
  return true;
}

void AudioStream::detach(AudioSource* source) {
  {
    std::lock_guard lock(sourcesMutex_);
    for (auto& slot : sources_) {
      AudioSource* expected = source;
      slot.compare_exchange_strong(expected, nullptr);
    }
  }
  // The audio thread may still be inside the source's render: wait until it has left.
  while (inProcess_.load() != 0) std::this_thread::yield();
}

bool AudioStream::wantsStream() const {
  return std::any_of(sources_.begin(), sources_.end(), [](auto& s) { return s.load() != nullptr; });
}

void AudioStream::tellSources(bool running) {
  std::lock_guard lock(sourcesMutex_);
  for (auto& slot : sources_) {
    if (AudioSource* s = slot.load()) s->streamRunning(running);
  }
}

void AudioStream::wake() {
  activity_.fetch_add(1);
  if (!paused_.exchange(false)) return;
  std::lock_guard lock(mutex_);
  if (backend_) backend_->resume();
}

void AudioStream::setInUse(bool inUse) {
  inUse_.store(inUse);
  if (inUse) wake();
}

bool AudioStream::render(float* left, float* right, int frames) noexcept {
  if (audioThread_.load(std::memory_order_relaxed) == 0) audioThread_.store(gettid());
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

  // A backend that cannot pause (the WAV file, a device) needs no watch on the silence, and
  // while the program is in use the device must stay awake for the next note.
  if (!pausable_ || inUse_.load(std::memory_order_relaxed)) {
    silentFrames_ = 0;
    return false;
  }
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

bool AudioStream::openLocked(int first, int last, const char* news) {
  serverSlow_ = false;
  for (int i = first; i <= last && i < static_cast<int>(factories_.size()); ++i) {
    std::unique_ptr<AudioBackend> backend = factories_[static_cast<std::size_t>(i)]();
    if (!backend) continue;
    pausable_ = backend->canPause();
    paused_.store(false);
    audioThread_.store(0);
    if (!backend->open(*this)) {
      serverSlow_ = serverSlow_ || backend->timedOut();
      continue;
    }
    if (news == nullptr) news = everOpened_ ? "back, " : "";
    log::Line("audio", "%s%s", news, backend->description().c_str());
    realtimeWanted_ = backend->wantsRealtime();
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
  backendIndex_ = -1;
  paused_.store(false);
}

void AudioStream::handleLoss(const std::string& reason) {
  int lostIndex = -1;
  {
    std::lock_guard lock(mutex_);
    lostIndex = backendIndex_;
    closeBackendLocked();
  }
  // Whatever was played since the server went away must not sound when it comes back.
  tellSources(false);
  log::Line("audio", "lost (%s), trying again every %lld s", reason.c_str(),
            static_cast<long long>(timing_.retryInterval.count() / 1000));
  std::lock_guard events(eventMutex_);
  retrying_ = true;
  // The servers preferred to the one lost, and that one: the fallbacks were passed over for it.
  retryLast_ = lostIndex;
}

void AudioStream::moveBackIfPreferredAnswers() {
  const int current = backendIndex_.load();
  for (int i = 0; i < current; ++i) {
    std::unique_ptr<AudioBackend> preferred = factories_[static_cast<std::size_t>(i)]();
    if (!preferred || !preferred->probe()) continue;
    {
      std::lock_guard lock(mutex_);
      if (backendIndex_ != current) return;  // closed meanwhile
      closeBackendLocked();
      if (!openLocked(i, i, "moved back, ") &&
          !openLocked(0, static_cast<int>(factories_.size()) - 1))
        return;
    }
    raiseAudioThread();
    return;
  }
}

void AudioStream::raiseAudioThread() {
  if (!realtimeWanted_) return;
  // A stream that runs renders within a period; a paused one may not for a while.
  for (int i = 0; i < 100 && audioThread_.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const pid_t tid = audioThread_.load();
  if (tid == 0) return;
  log::Line("audio", "%s", Describe(MakeRealtime(tid, kRealtimePriority)).c_str());
}

void AudioStream::run() {
  const int lastBackend = static_cast<int>(factories_.size()) - 1;
  std::unique_lock events(eventMutex_);
  while (!stopping_) {
    const auto woken = [&] { return stopping_ || openRequested_ || lostPending_; };
    // Not under mutex_: a backend's thread may hold its own lock and wait for eventMutex_.
    const bool onFallback = backendIndex_.load() > 0;
    if (retrying_ || onFallback) {
      event_.wait_for(events, timing_.retryInterval, woken);
    } else {
      event_.wait(events, woken);
    }
    if (stopping_) return;

    if (lostPending_) {
      lostPending_ = false;
      const std::string reason = lostReason_;
      events.unlock();
      handleLoss(reason);
      events.lock();
    } else if (openRequested_) {
      openRequested_ = false;
      events.unlock();
      bool wasOpen = false;
      bool open = false;
      bool slow = false;
      {
        std::lock_guard lock(mutex_);
        wasOpen = backend_ != nullptr;
        open = wasOpen || openLocked(0, lastBackend);
        slow = !open && serverSlow_;
      }
      if (open) tellSources(true);
      events.lock();
      attempt_ = open ? Attempt::kOpened : slow ? Attempt::kWaiting : Attempt::kFailed;
      // A source whose attach stopped waiting still wants the stream: keep trying for it.
      retrying_ = !open && wantsStream();
      if (open) retryLast_ = -1;
      event_.notify_all();
      // The caller of attach goes on meanwhile: the priority may wait for a D-Bus answer.
      if (open && !wasOpen) {
        events.unlock();
        raiseAudioThread();
        events.lock();
      }
    } else if (retrying_) {
      events.unlock();
      bool wasOpen = false;
      bool open = false;
      if (wantsStream()) {
        std::lock_guard lock(mutex_);
        // A device chosen again from the menu may have opened it meanwhile.
        wasOpen = backend_ != nullptr;
        open = wasOpen || openLocked(0, retryLast_ < 0 ? lastBackend : retryLast_);
      }
      if (open) tellSources(true);
      if (open && !wasOpen) raiseAudioThread();
      events.lock();
      if (open) retryLast_ = -1;
      if (open || !wantsStream()) retrying_ = false;
    } else if (onFallback) {
      events.unlock();
      moveBackIfPreferredAnswers();
      events.lock();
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
  if (worker_.joinable()) worker_.join();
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

}  // namespace quellwyn::audio
