// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pipewire_backend.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "audio/audio_source.h"
#include "base/monotonic_clock.h"
#include "log/log.h"

namespace quellwyn::audio {
namespace {

constexpr int kChannels = 2;
constexpr int kStride = kChannels * static_cast<int>(sizeof(float));
constexpr std::int64_t kAnswerTimeoutNs = 1'000'000'000;  // a frozen server must not stall us
// The graph may run a larger quantum than asked (another client wants more); render it whole.
constexpr int kScratchFrames = 8192;

// Whether a PipeWire socket is there to knock on, found where the library looks for it. Asked
// before each probe, so a desktop without PipeWire pays nothing for the question.
bool SocketExists() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  std::string path = remote != nullptr && *remote ? remote : "pipewire-0";
  if (path.front() != '/') {
    const char* dir = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (dir == nullptr || !*dir) dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || !*dir) return false;
    path = std::string(dir) + "/" + path;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Holds the thread loop's lock for a scope, the way every call into the client must be made.
class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~LoopLock() { pw_thread_loop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* loop_;
};

// The library's method calls are C macros with C casts; they are wrapped here once.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
void AddCoreListener(pw_core* core, spa_hook* hook, const pw_core_events* events, void* data) {
  pw_core_add_listener(core, hook, events, data);
}
int SyncCore(pw_core* core) {
  return pw_core_sync(core, PW_ID_CORE, 0);
}
pw_registry* GetRegistry(pw_core* core) {
  return pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
}
void AddRegistryListener(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                         void* data) {
  pw_registry_add_listener(registry, hook, events, data);
}
void DestroyRegistry(pw_registry* registry) {
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
}
#pragma GCC diagnostic pop

}  // namespace

// The event tables and hooks live together, set up once per connection.
struct PipeWireBackend::Listeners {
  pw_core_events coreEvents{};
  pw_registry_events registryEvents{};
  pw_stream_events streamEvents{};
  spa_hook core{};
  spa_hook registry{};
  spa_hook stream{};
};

PipeWireBackend::PipeWireBackend() {
  InitOnce();
}

PipeWireBackend::~PipeWireBackend() {
  close();
}

bool PipeWireBackend::waitLocked(const std::atomic<bool>& done) {
  timespec deadline{};
  pw_thread_loop_get_time(loop_, &deadline, kAnswerTimeoutNs);
  while (!done.load() && !failed_.load()) {
    if (pw_thread_loop_timed_wait_full(loop_, &deadline) == -ETIMEDOUT) {
      timedOut_ = true;
      return false;
    }
  }
  return done.load() && !failed_.load();
}

bool PipeWireBackend::startLoop(const char* name) {
  if (loop_ != nullptr) return true;
  loop_ = pw_thread_loop_new(name, nullptr);
  if (loop_ == nullptr) return false;
  if (pw_thread_loop_start(loop_) != 0) {
    close();
    return false;
  }
  LoopLock lock(loop_);
  // Its rt module asks RealtimeKit once per context: a backend keeps its own for every probe.
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  return context_ != nullptr;
}

bool PipeWireBackend::connectLocked() {
  listeners_ = new Listeners;
  listeners_->coreEvents.version = PW_VERSION_CORE_EVENTS;
  listeners_->coreEvents.info = [](void* self, const pw_core_info* info) {
    auto* b = static_cast<PipeWireBackend*>(self);
    if (info->version != nullptr) b->serverVersion_ = info->version;
    const char* rate =
        info->props != nullptr ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr;
    if (rate != nullptr && std::atoi(rate) > 0) b->graphRate_ = std::atoi(rate);
  };
  listeners_->coreEvents.done = [](void* self, std::uint32_t id, int seq) {
    auto* b = static_cast<PipeWireBackend*>(self);
    if (id == PW_ID_CORE && seq == b->syncSeq_) b->synced_.store(true);
    pw_thread_loop_signal(b->loop_, false);
  };
  listeners_->coreEvents.error = [](void* self, std::uint32_t id, int, int res,
                                    const char* message) {
    auto* b = static_cast<PipeWireBackend*>(self);
    // The core's own broken pipe is the server going away; other errors belong to objects.
    if (id == PW_ID_CORE && res == -EPIPE) {
      b->failed_.store(true);
      b->reportLost(std::string("the server closed: ") + (message ? message : ""));
    }
    pw_thread_loop_signal(b->loop_, false);
  };
  listeners_->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
  listeners_->registryEvents.global = [](void* self, std::uint32_t, std::uint32_t, const char* type,
                                         std::uint32_t, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || props == nullptr) return;
    const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    if (mediaClass == nullptr) return;
    if (std::strcmp(mediaClass, "Audio/Sink") == 0 || std::strcmp(mediaClass, "Audio/Duplex") == 0)
      ++static_cast<PipeWireBackend*>(self)->sinks_;
  };

  synced_ = failed_ = false;
  sinks_ = 0;
  core_ = pw_context_connect(context_, nullptr, 0);
  if (core_ == nullptr) return false;  // no server socket: fails at once
  AddCoreListener(core_, &listeners_->core, &listeners_->coreEvents, this);
  registry_ = GetRegistry(core_);
  if (registry_ == nullptr) return false;
  AddRegistryListener(registry_, &listeners_->registry, &listeners_->registryEvents, this);
  // Answered after every global the registry announces: the sinks are counted by then.
  syncSeq_ = SyncCore(core_);
  return waitLocked(synced_) && sinks_ > 0;
}

bool PipeWireBackend::probe() {
  timedOut_ = false;
  if (!SocketExists() || stream_ != nullptr || !startLoop("quellwyn-probe")) return false;
  LoopLock lock(loop_);
  const bool plays = connectLocked();
  disconnectLocked();
  return plays;
}

std::string PipeWireBackend::latencyLocked(int frames) const {
  // Asked in the graph's rate: 128/48000 on a 44.1 kHz graph would be scaled to 117 frames and
  // rounded down to 64.
  const long graphFrames = std::lround(static_cast<double>(frames) * graphRate_ /
                                       static_cast<double>(AudioMixer::kSampleRate));
  return std::to_string(graphFrames) + "/" + std::to_string(graphRate_);
}

bool PipeWireBackend::open(AudioClient& client) {
  close();
  timedOut_ = false;
  client_ = &client;
  left_.assign(kScratchFrames, 0.0f);
  right_.assign(kScratchFrames, 0.0f);
  if (!startLoop("quellwyn-audio")) {
    close();
    return false;
  }
  bool ok = false;
  {
    LoopLock lock(loop_);
    ok = connectLocked();
    if (ok) {
      const std::string latency = latencyLocked(periodFrames_.load());
      // A mixer finds the program's node by its process, as it does pipewire-pulse's streams.
      const std::string pid = std::to_string(getpid());
      pw_properties* props = pw_properties_new(
          PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
          PW_KEY_APP_NAME, "Quellwyn", PW_KEY_APP_ID, "quellwyn", PW_KEY_APP_ICON_NAME, "quellwyn",
          PW_KEY_NODE_NAME, "quellwyn", PW_KEY_NODE_DESCRIPTION, "电子琴", PW_KEY_MEDIA_NAME,
          "电子琴", PW_KEY_NODE_LATENCY, latency.c_str(), PW_KEY_APP_PROCESS_ID, pid.c_str(),
          nullptr);
      stream_ = pw_stream_new(core_, "电子琴", props);
      ok = stream_ != nullptr;
    }
    if (ok) {
      listeners_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
      listeners_->streamEvents.state_changed = [](void* self, pw_stream_state, pw_stream_state now,
                                                  const char* error) {
        auto* b = static_cast<PipeWireBackend*>(self);
        if (now == PW_STREAM_STATE_ERROR || now == PW_STREAM_STATE_UNCONNECTED) {
          b->failed_.store(true);
          b->reportLost(std::string("the stream ended") + (error ? std::string(": ") + error : ""));
        }
        pw_thread_loop_signal(b->loop_, false);
      };
      listeners_->streamEvents.io_changed = [](void* self, std::uint32_t id, void* area,
                                               std::uint32_t size) {
        auto* b = static_cast<PipeWireBackend*>(self);
        if (id == SPA_IO_Position)
          b->position_.store(size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area)
                                                             : nullptr);
      };
      listeners_->streamEvents.process = [](void* self) {
        static_cast<PipeWireBackend*>(self)->process();
      };
      pw_stream_add_listener(stream_, &listeners_->stream, &listeners_->streamEvents, this);

      spa_audio_info_raw info{};
      info.format = SPA_AUDIO_FORMAT_F32;
      info.rate = AudioMixer::kSampleRate;
      info.channels = kChannels;
      info.position[0] = SPA_AUDIO_CHANNEL_FL;
      info.position[1] = SPA_AUDIO_CHANNEL_FR;
      std::uint8_t buffer[1024];
      spa_pod_builder builder{};
      spa_pod_builder_init(&builder, buffer, sizeof buffer);
      const spa_pod* params[1] = {
          spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
      const auto flags = static_cast<pw_stream_flags>(
          PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
      ok = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) == 0;
    }
    // Open means playing: linked to a sink, with the graph asking for the first period.
    if (ok) ok = waitLocked(played_);
    if (ok) running_ = true;
  }
  if (!ok) {
    close();
    return false;
  }
  const int quantum = firstQuantum_.load();
  char text[160];
  std::snprintf(text, sizeof text, "PipeWire %s, %d frames, %.1f ms", serverVersion_.c_str(),
                quantum, quantum * 1000.0 / AudioMixer::kSampleRate);
  description_ = text;
  return true;
}

void PipeWireBackend::process() noexcept {
  if (resumed_.exchange(false, std::memory_order_relaxed)) {
    lastPosition_ = 0;
    dropouts_.resumed();
  }
  dropouts_.period(base::MonotonicNs());
  pw_buffer* b = pw_stream_dequeue_buffer(stream_);
  if (b == nullptr) return;  // every buffer is still with the server: nothing to fill
  spa_data& data = b->buffer->datas[0];
  auto* out = static_cast<float*>(data.data);
  if (out == nullptr) {
    pw_stream_queue_buffer(stream_, b);
    return;
  }
  int frames = static_cast<int>(data.maxsize / kStride);
  if (b->requested > 0) frames = std::min(frames, static_cast<int>(b->requested));
  if (firstQuantum_.load(std::memory_order_relaxed) == 0) firstQuantum_.store(frames);
  bool pause = false;
  for (int done = 0; done < frames;) {
    const int n = std::min(kScratchFrames, frames - done);
    pause = client_->render(left_.data(), right_.data(), n);
    for (int i = 0; i < n; ++i) {
      out[2 * (done + i)] = left_[static_cast<std::size_t>(i)];
      out[2 * (done + i) + 1] = right_[static_cast<std::size_t>(i)];
    }
    done += n;
  }
  data.chunk->offset = 0;
  data.chunk->stride = kStride;
  data.chunk->size = static_cast<std::uint32_t>(frames * kStride);
  pw_stream_queue_buffer(stream_, b);
  if (const spa_io_position* position = position_.load(std::memory_order_relaxed)) {
    // Done after the graph's next cycle began: the sink played without this period.
    const std::int64_t done = base::MonotonicNs();
    bool dropout = position->clock.next_nsec > 0 &&
                   static_cast<std::uint64_t>(done) > position->clock.next_nsec;
    // Or the graph's clock moved on by more than a cycle since the last one: cycles were lost.
    const std::uint64_t at = position->clock.position;
    if (lastPosition_ != 0 && at > lastPosition_ + lastDuration_ + lastDuration_ / 2)
      dropout = true;
    lastPosition_ = at;
    lastDuration_ = position->clock.duration;
    if (dropout) dropouts_.missed(done);
  }
  if (!played_.exchange(true)) pw_thread_loop_signal(loop_, false);
  // Deactivating is for the loop's thread; this one may only hand the request over.
  if (pause && !pauseWanted_.exchange(true)) {
    pw_loop_invoke(pw_thread_loop_get_loop(loop_), PauseOnLoop, 0, nullptr, 0, false, this);
  }
}

int PipeWireBackend::PauseOnLoop(spa_loop*, bool, std::uint32_t, const void*, std::size_t,
                                 void* self) {
  auto* b = static_cast<PipeWireBackend*>(self);
  if (!b->pauseWanted_.load() || b->stream_ == nullptr) return 0;  // resumed meanwhile
  // A wake between the request and now ended the pause: the stream goes on.
  if (!b->client_->pauseStands()) {
    b->pauseWanted_.store(false);
    return 0;
  }
  pw_stream_set_active(b->stream_, false);
  return 0;
}

void PipeWireBackend::resume() {
  if (loop_ == nullptr) return;
  LoopLock lock(loop_);
  if (!pauseWanted_.exchange(false) || stream_ == nullptr) return;
  resumed_.store(true);  // the clock went on while the stream was paused: no dropout
  pw_stream_set_active(stream_, true);
}

bool PipeWireBackend::setPeriodFrames(int frames) {
  if (loop_ == nullptr) return false;
  LoopLock lock(loop_);
  if (stream_ == nullptr) return false;
  const std::string latency = latencyLocked(frames);
  const spa_dict_item item = SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str());
  const spa_dict dict = SPA_DICT_INIT(&item, 1);
  if (pw_stream_update_properties(stream_, &dict) < 0) return false;
  periodFrames_.store(frames);
  return true;
}

void PipeWireBackend::reportLost(const std::string& why) {
  // Only once the stream ran: a failure while opening is open()'s to report.
  if (!running_ || lostReported_ || client_ == nullptr) return;
  lostReported_ = true;
  client_->lost(why);
}

void PipeWireBackend::disconnectLocked() {
  if (stream_ != nullptr) {
    spa_hook_remove(&listeners_->stream);
    pw_stream_destroy(stream_);
    stream_ = nullptr;
    position_ = nullptr;
  }
  if (registry_ != nullptr) {
    spa_hook_remove(&listeners_->registry);
    DestroyRegistry(registry_);
    registry_ = nullptr;
  }
  if (core_ != nullptr) {
    spa_hook_remove(&listeners_->core);
    pw_core_disconnect(core_);
    core_ = nullptr;
  }
  delete listeners_;
  listeners_ = nullptr;
}

void PipeWireBackend::close() {
  if (loop_ == nullptr) return;
  {
    LoopLock lock(loop_);
    running_ = false;
    disconnectLocked();
  }
  pw_thread_loop_stop(loop_);
  if (context_ != nullptr) pw_context_destroy(context_);
  context_ = nullptr;
  pw_thread_loop_destroy(loop_);
  loop_ = nullptr;
  // Never drop silently: a stream that dropped out says how often, once, when it ends.
  if (const int n = dropouts_.count(); n > 0 && !description_.empty())
    log::Line("audio", "the stream dropped out %d time%s", n, n == 1 ? "" : "s");
  synced_ = played_ = failed_ = pauseWanted_ = false;
  firstQuantum_ = 0;
  dropouts_.reset();
  lastPosition_ = lastDuration_ = 0;
  lostReported_ = false;
  syncSeq_ = -1;
  description_.clear();
}

}  // namespace quellwyn::audio
