// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/pulse_backend.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cstdio>

#include "audio/audio_source.h"
#include "log/log.h"

namespace quellwyn::audio {
namespace {

// Plays the client's sound through a PulseAudio server with libpulse's asynchronous API, whose
// callbacks run on a threaded main loop. Opening starts the loop, connects a context, then a
// stream, and sleeps between steps until a callback signals that something changed; one deadline
// covers the whole sequence. From then on the server's write requests pull rendered frames on the
// loop's thread, and a failure there is passed to the client once. The loop's lock guards the
// context and the stream: outside callers take it, while callbacks already run under it. Closing
// takes everything down in reverse and must run without the lock held.
constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
constexpr int kChunkFrames = 256;                   // rendered at a time into the scratch pair
constexpr pa_usec_t kConnectTimeoutUs = 1'000'000;  // a frozen server must not stall the start

// Holds the main loop's lock for a scope, the way every call into the client must be made.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// A frame is two 4-byte floats, so 256 frames are 2048 bytes.
std::uint32_t Bytes(int frames) {
  return static_cast<std::uint32_t>(frames * kFrameBytes);
}

}  // namespace

PulseBackend::~PulseBackend() {
  close();
}

// Runs on the loop's thread with its lock held, so it takes no LoopLock. The signal goes out on
// every state change, good or bad, because waitLocked() sleeps until one comes and then checks the
// state for itself.
void PulseBackend::OnContextState(pa_context* context, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) b->reportLost("the server closed");
  pa_threaded_mainloop_signal(b->loop_, 0);
}

void PulseBackend::OnStreamState(pa_stream* stream, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) b->reportLost("the stream ended");
  pa_threaded_mainloop_signal(b->loop_, 0);
}

void PulseBackend::OnWrite(pa_stream* /*stream*/, std::size_t bytes, void* self) {
  static_cast<PulseBackend*>(self)->write(bytes);
}

void PulseBackend::OnUnderflow(pa_stream* /*stream*/, void* self) {
  auto* b = static_cast<PulseBackend*>(self);
  b->underflows_.fetch_add(1);
  // The pulse clock counts microseconds and the counter is fed nanoseconds: 1500 goes in as
  // 1500000. write() converts the same way, so both calls share one time scale.
  b->dropouts_.missed(static_cast<std::int64_t>(pa_rtclock_now()) * 1000);
}

void PulseBackend::reportLost(const char* what) {
  // Only once the stream ran: a failure while opening is open()'s to report.
  if (closing_ || lostReported_ || client_ == nullptr || description_.empty()) return;
  // Set before the client is told, so the context and the stream failing together give one report.
  // startLoop() clears it for the next session.
  lostReported_ = true;
  std::string reason = what;
  if (context_ != nullptr) reason += std::string(": ") + pa_strerror(pa_context_errno(context_));
  client_->lost(reason);
}

// Sleeps until done() holds, and gives up when the deadline passed or the context or stream
// failed. The caller must hold the lock: the wait releases it while asleep, which is what lets the
// callbacks run. A wake says only that something changed, so every condition is tested again each
// time round. done() is tested first, so an answer that arrived together with the deadline still
// counts.
template <class Done>
bool PulseBackend::waitLocked(Done done) {
  while (!done()) {
    if (timedOut_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
    if (stream_ != nullptr && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return false;
    pa_threaded_mainloop_wait(loop_);
  }
  return true;
}

bool PulseBackend::startLoop() {
  close();
  // After close(), which leaves closing_ set: cleared any earlier, it would keep reportLost() mute
  // for the new session.
  timedOut_ = closing_ = lostReported_ = false;
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  pa_threaded_mainloop_set_name(loop_, "quellwyn-audio");
  if (pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    return false;
  }
  return true;
}

// startLoop() closes whatever this backend had open, so a probe cannot run beside a stream on the
// same backend. Only the context is connected; no stream is made.
bool PulseBackend::probe() {
  if (!startLoop()) return false;
  bool answered = false;
  {
    LoopLock lock(loop_);
    answered = connectContextLocked();
    endDeadlineLocked();
  }
  close();
  return answered;
}

bool PulseBackend::open(AudioClient& client) {
  if (!startLoop()) return false;
  // The client and the scratch pair must be in place before connecting: the server may ask for
  // sound while connectLocked() is still waiting, and write() uses them at once.
  client_ = &client;
  left_.assign(kChunkFrames, 0.0f);
  right_.assign(kChunkFrames, 0.0f);
  bool ok = false;
  {
    LoopLock lock(loop_);
    ok = connectLocked();
  }
  // Outside the lock's scope, since close() takes the lock itself and then joins the loop's
  // thread.
  if (!ok) close();
  return ok;
}

bool PulseBackend::connectContextLocked() {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quellwyn");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "quellwyn");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Quellwyn", props);
  pa_proplist_free(props);
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(context_, OnContextState, this);
  // The timer stays armed after this method returns, so in open() the later waits share what is
  // left of the same second. The caller ends it with endDeadlineLocked().
  deadline_ = pa_context_rttime_new(
      context_, pa_rtclock_now() + kConnectTimeoutUs,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* b = static_cast<PulseBackend*>(self);
        b->timedOut_ = true;
        pa_threaded_mainloop_signal(b->loop_, 0);
      },
      this);
  // No autospawn: a desktop starts its server itself, and a test must never get one by accident.
  return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
         waitLocked([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
}

// Must run before close() frees the loop that owns the timer. Does nothing when no timer was made,
// as when the context could not be created.
void PulseBackend::endDeadlineLocked() {
  if (deadline_ != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(deadline_);
  deadline_ = nullptr;
}

bool PulseBackend::connectLocked() {
  bool ok = connectContextLocked();
  if (ok) {
    pa_operation* info = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* i, void* self) {
          auto* b = static_cast<PulseBackend*>(self);
          // The server info is null when the query failed; server_ is then left as it was.
          if (i != nullptr) b->server_ = std::string(i->server_name) + " " + i->server_version;
          pa_threaded_mainloop_signal(b->loop_, 0);
        },
        this);
    ok = info != nullptr &&
         waitLocked([&] { return pa_operation_get_state(info) != PA_OPERATION_RUNNING; });
    if (info != nullptr) pa_operation_unref(info);
  }

  if (ok) {
    // Interleaved stereo floats in the machine's byte order, the layout write() fills in.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, AudioMixer::kSampleRate, kChannels};
    stream_ = pa_stream_new(context_, "电子琴", &spec, nullptr);
    ok = stream_ != nullptr;
  }
  if (ok) {
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_write_callback(stream_, OnWrite, this);
    pa_stream_set_underflow_callback(stream_, OnUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The target grows in step with the period: twice kRequestFrames asks for twice kTargetFrames.
    // Multiplying first keeps the integer division from dropping the ratio's fraction.
    attr.tlength = Bytes(kTargetFrames * requestFrames_ / kRequestFrames);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = Bytes(requestFrames_);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The latency asked for is the whole way to the speaker, the server's part included.
    ok = pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                    nullptr) >= 0 &&
         waitLocked([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; });
  }
  // The granted latency is the stream's buffer plus the part the server keeps in the sink.
  pa_usec_t sinkUs = 0;
  if (ok) {
    pa_operation* timing = pa_stream_update_timing_info(
        stream_,
        [](pa_stream*, int, void* self) {
          pa_threaded_mainloop_signal(static_cast<PulseBackend*>(self)->loop_, 0);
        },
        this);
    ok = timing != nullptr &&
         waitLocked([&] { return pa_operation_get_state(timing) != PA_OPERATION_RUNNING; });
    if (timing != nullptr) pa_operation_unref(timing);
    if (const pa_timing_info* info = pa_stream_get_timing_info(stream_))
      sinkUs = info->configured_sink_usec;
  }
  endDeadlineLocked();
  if (!ok) return false;

  const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
  // At 48000 frames a second, a tlength of 7680 bytes is 960 frames, or 20 ms.
  const double bufferMs = granted->tlength * 1000.0 / (kFrameBytes * AudioMixer::kSampleRate);
  char text[160];
  std::snprintf(text, sizeof text, "%s, %u frames, %.1f ms", server_.c_str(),
                granted->minreq / static_cast<unsigned>(kFrameBytes),
                bufferMs + static_cast<double>(sinkUs) / 1000.0);
  // A description that is not empty also marks the stream as running: reportLost() and the count
  // logged in close() stay silent without it. So it is set last, once nothing can fail.
  description_ = text;
  return true;
}

void PulseBackend::write(std::size_t bytes) {
  dropouts_.period(static_cast<std::int64_t>(pa_rtclock_now()) * 1000);
  bool pause = false;
  // The server may lend less room than was asked for, so this goes round until the request is met.
  // A remainder smaller than one frame is left unwritten.
  while (bytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
    const int frames = static_cast<int>(std::min(size, bytes) / kFrameBytes);
    auto* out = static_cast<float*>(data);
    for (int done = 0; done < frames;) {
      const int n = std::min(kChunkFrames, frames - done);
      // Each call overwrites the answer, so the last chunk rendered decides about the pause. A
      // request of 4096 bytes is 512 frames, rendered as two chunks of 256.
      pause = client_->render(left_.data(), right_.data(), n);
      for (int i = 0; i < n; ++i) {
        out[2 * (done + i)] = left_[static_cast<std::size_t>(i)];
        out[2 * (done + i) + 1] = right_[static_cast<std::size_t>(i)];
      }
      done += n;
    }
    pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    bytes -= frames * kFrameBytes;
  }
  // What is queued is silence already, so it may play out; the server stops asking for more.
  // Unless a wake came in since render() asked: the resume that followed it waits for this lock.
  if (pause && client_->pauseStands()) {
    // Dropping the reference does not cancel the request; nobody waits for its answer here, as the
    // loop's thread must not block.
    if (pa_operation* o = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(o);
  }
}

bool PulseBackend::setPeriodFrames(int frames) {
  if (loop_ == nullptr) return false;
  LoopLock lock(loop_);
  if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
  // Starts from a copy of what the server granted, so only the target and the request size change.
  pa_buffer_attr attr = *pa_stream_get_buffer_attr(stream_);
  attr.tlength = Bytes(kTargetFrames * frames / kRequestFrames);
  attr.minreq = Bytes(frames);
  pa_operation* o = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr);
  if (o == nullptr) return false;
  pa_operation_unref(o);
  // close() leaves this value alone, so the next open asks for the same period. True means the
  // request was sent, not that the server has granted it.
  requestFrames_.store(frames);
  return true;
}

void PulseBackend::resume() {
  if (loop_ == nullptr) return;
  LoopLock lock(loop_);
  if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  dropouts_.resumed();  // the server asked for nothing while corked: no stall
  if (pa_operation* o = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(o);
}

void PulseBackend::close() {
  if (loop_ == nullptr) return;
  {
    LoopLock lock(loop_);
    // The callbacks are taken off before disconnecting, as the disconnect itself changes the state
    // and would otherwise look like a loss.
    closing_ = true;
    if (stream_ != nullptr) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  // Without the lock: stopping waits for the loop's thread, which needs the lock to finish.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
  // Never drop silently: a stream that ran dry says how often, once, when it ends.
  dropouts_.reset();
  // Read once the thread has stopped, so no underflow can be added any more, and before
  // description_ is cleared, which tells a stream that ran from a probe or a failed open.
  if (const int n = underflows_.exchange(0); n > 0 && !description_.empty())
    log::Line("audio", "the server ran out of sound %d time%s", n, n == 1 ? "" : "s");
  description_.clear();
}

}  // namespace quellwyn::audio
