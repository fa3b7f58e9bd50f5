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

// The client a backend renders for. It stays silent until the stream goes live on it, so a new
// backend can open beside the one that plays and take over only once it plays itself; a loss it
// reports is known by its id, so one from a backend already replaced is ignored.
class AudioStream::Gate final : public AudioClient {
 public:
  Gate(AudioStream& stream, std::uint64_t id) : stream_(stream), id_(id) {}
  std::uint64_t id() const { return id_; }
  void goLive() { live_.store(true, std::memory_order_release); }

  bool render(float* left, float* right, int frames) noexcept override {
    if (live_.load(std::memory_order_acquire)) return stream_.render(left, right, frames);
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return false;
  }
  void lost(const std::string& reason) noexcept override { stream_.lost(id_, reason); }
  bool pauseStands() const noexcept override {
    return live_.load(std::memory_order_acquire) && stream_.pauseStands();
  }

 private:
  AudioStream& stream_;
  const std::uint64_t id_;
  std::atomic<bool> live_{false};
};

struct AudioStream::Opened {
  std::unique_ptr<Gate> gate;
  std::unique_ptr<AudioBackend> backend;
  int index = -1;
  explicit operator bool() const { return backend != nullptr; }
};

AudioStream::AudioStream() : AudioStream(DefaultAudioBackends()) {}

AudioStream::AudioStream(std::vector<AudioBackendFactory> backends, Timing timing)
    : factories_(std::move(backends)), timing_(timing), probes_(factories_.size()) {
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
  if (!pausable_.load(std::memory_order_relaxed) || inUse_.load(std::memory_order_relaxed)) {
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
  // Pause only if no wake came in meanwhile; a wake after this point sees paused_ and resumes,
  // and the backend asks pauseStands() before it carries the pause out.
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

void AudioStream::lost(std::uint64_t from, const std::string& reason) noexcept {
  std::lock_guard lock(eventMutex_);
  lostPending_ = true;
  lostFrom_ = from;
  lostReason_ = reason;
  event_.notify_all();
}

AudioStream::Opened AudioStream::openFirst(int first, int last) {
  serverSlow_ = false;
  for (int i = first; i <= last && i < static_cast<int>(factories_.size()); ++i) {
    std::unique_ptr<AudioBackend> backend = factories_[static_cast<std::size_t>(i)]();
    if (!backend) continue;
    // Behind the server that did not answer, it could wait for that server without end.
    if (serverSlow_ && backend->mayWaitForASoundServer()) continue;
    auto gate = std::make_unique<Gate>(*this, ++gateCount_);
    if (backend->open(*gate)) return {std::move(gate), std::move(backend), i};
    serverSlow_ = serverSlow_ || backend->timedOut();
  }
  return {};
}

void AudioStream::goLive(Opened opened, const char* news) {
  if (news == nullptr) news = everOpened_ ? "back, " : "";
  log::Line("audio", "%s%s", news, opened.backend->description().c_str());
  realtimeWanted_ = opened.backend->wantsRealtime();
  everOpened_ = true;
  dropoutChecks_.clear();
  Opened replaced;
  {
    std::lock_guard lock(mutex_);
    replaced.gate = std::move(gate_);
    replaced.backend = std::move(backend_);
    gate_ = std::move(opened.gate);
    backend_ = std::move(opened.backend);
    backendIndex_ = opened.index;
  }
  // The old stream renders until its close returns; only then may the new one render the mix.
  if (replaced.backend) replaced.backend->close();
  pausable_.store(backend_->canPause());
  paused_.store(false);
  audioThread_.store(0);
  gate_->goLive();
}

bool AudioStream::openIfNone(int last, bool& opened) {
  opened = false;
  if (isOpen()) return true;  // a device chosen again may have opened it meanwhile
  Opened first = openFirst(0, last);
  if (!first) return false;
  goLive(std::move(first), nullptr);
  tellSources(true);
  opened = true;
  return true;
}

void AudioStream::handleLoss(std::uint64_t from, const std::string& reason) {
  Opened gone;
  {
    std::lock_guard lock(mutex_);
    if (!gate_ || gate_->id() != from) return;  // a stream already replaced or closed
    gone.index = backendIndex_;
    gone.gate = std::move(gate_);
    gone.backend = std::move(backend_);
    backendIndex_ = -1;
  }
  gone.backend->close();
  paused_.store(false);
  // Whatever was played since the server went away must not sound when it comes back.
  tellSources(false);
  log::Line("audio", "lost (%s), trying again every %lld s", reason.c_str(),
            static_cast<long long>(timing_.retryInterval.count() / 1000));
  std::lock_guard events(eventMutex_);
  retrying_ = true;
  // The servers preferred to the one lost, and that one: the fallbacks were passed over for it.
  retryLast_ = gone.index;
}

AudioBackend* AudioStream::probeFor(int index) {
  auto& probe = probes_[static_cast<std::size_t>(index)];
  if (!probe) probe = factories_[static_cast<std::size_t>(index)]();
  return probe.get();
}

void AudioStream::moveBackIfPreferredPlays() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextMoveBack_) return;
  const int current = backendIndex_.load();
  for (int i = 0; i < current; ++i) {
    AudioBackend* probe = probeFor(i);
    if (probe == nullptr || !probe->probe()) continue;
    // The server answers; whether it plays only a stream of its own can tell. It opens beside
    // the one that plays, which goes on until the new one has taken over.
    Opened opened = openFirst(i, i);
    if (opened) {
      moveBackWait_ = std::chrono::milliseconds(0);
      nextMoveBack_ = {};
      goLive(std::move(opened), "moved back, ");
      raiseAudioThread();
      return;
    }
    moveBackWait_ = std::clamp(moveBackWait_ * 2, timing_.retryInterval * 2,
                               timing_.longestMoveBackWait);
    nextMoveBack_ = now + moveBackWait_;
    log::Line("audio", "%s answers but does not play; asking again in %lld s",
              probeFor(i)->name().c_str(), static_cast<long long>(moveBackWait_.count() / 1000));
    return;
  }
}

void AudioStream::watchDropouts() {
  int dropouts = 0;
  int period = 0;
  {
    std::lock_guard lock(mutex_);
    if (!backend_) return;
    dropouts = backend_->dropouts();
    period = backend_->periodFrames();
  }
  const auto now = std::chrono::steady_clock::now();
  dropoutChecks_.emplace_back(now, dropouts);
  while (now - dropoutChecks_.front().first > timing_.dropoutWindow) dropoutChecks_.erase(
      dropoutChecks_.begin());
  const int inWindow = dropouts - dropoutChecks_.front().second;
  if (inWindow <= timing_.dropoutsAllowed || period <= 0 || period * 2 > timing_.largestPeriodFrames)
    return;
  bool larger = false;
  {
    std::lock_guard lock(mutex_);
    larger = backend_ && backend_->setPeriodFrames(period * 2);
  }
  if (!larger) return;
  log::Line("audio", "%d dropouts in a minute, now %d frames, %.1f ms", inWindow, period * 2,
            period * 2 * 1000.0 / kSampleRate);
  // Counted afresh at the new period.
  dropoutChecks_.assign(1, {now, dropouts});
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
    const bool onFallback = backendIndex_.load() > 0;
    const bool playing = backendIndex_.load() >= 0;
    if (retrying_ || onFallback) {
      event_.wait_for(events, timing_.retryInterval, woken);
    } else if (playing) {
      event_.wait_for(events, timing_.dropoutCheck, woken);
    } else {
      event_.wait(events, woken);
    }
    if (stopping_) return;

    if (lostPending_) {
      lostPending_ = false;
      const std::uint64_t from = lostFrom_;
      const std::string reason = lostReason_;
      events.unlock();
      handleLoss(from, reason);
      events.lock();
    } else if (openRequested_) {
      openRequested_ = false;
      events.unlock();
      bool opened = false;
      const bool open = openIfNone(lastBackend, opened);
      const bool slow = !open && serverSlow_;
      events.lock();
      attempt_ = open ? Attempt::kOpened : slow ? Attempt::kWaiting : Attempt::kFailed;
      // A source whose attach stopped waiting still wants the stream: keep trying for it.
      retrying_ = !open && wantsStream();
      if (open) retryLast_ = -1;
      event_.notify_all();
      // The caller of attach goes on meanwhile: the priority may wait for a D-Bus answer.
      if (opened) {
        events.unlock();
        raiseAudioThread();
        events.lock();
      }
    } else if (retrying_) {
      events.unlock();
      bool opened = false;
      const bool open =
          wantsStream() && openIfNone(retryLast_ < 0 ? lastBackend : retryLast_, opened);
      if (opened) raiseAudioThread();
      events.lock();
      if (open) retryLast_ = -1;
      if (open || !wantsStream()) retrying_ = false;
    } else if (playing) {
      events.unlock();
      if (onFallback) moveBackIfPreferredPlays();
      watchDropouts();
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
  Opened last;
  {
    std::lock_guard lock(mutex_);
    last.gate = std::move(gate_);
    last.backend = std::move(backend_);
    backendIndex_ = -1;
  }
  if (last.backend) last.backend->close();
  paused_.store(false);
  probes_.clear();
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
