// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/audio_source.h"

namespace quellwyn::audio {

struct AudioStreamTiming {
  // How soon a lost or missing server is tried again, and a preferred one asked for while the
  // stream plays through a fallback.
  std::chrono::milliseconds retryInterval{2000};
  // How long attach() waits for an opening before it lets the caller go on; the opening then
  // goes on in the background, so a server that does not answer never holds the window up.
  std::chrono::milliseconds openWait{1500};
  // Silence before the stream pauses while nothing holds it in use.
  int idleFramesBeforePause = 30 * AudioMixer::kSampleRate;
  // A preferred server that answered but whose stream did not play is asked again after twice
  // the wait before, from retryInterval up to this.
  std::chrono::milliseconds longestMoveBackWait{60'000};
  // More dropouts than dropoutsAllowed within dropoutWindow, and the stream asks for the next
  // larger period; they are counted every dropoutCheck.
  std::chrono::milliseconds dropoutWindow{60'000};
  int dropoutsAllowed = 3;
  std::chrono::milliseconds dropoutCheck{5000};
  int largestPeriodFrames = 512;
};

// The one output stream of the program. The piano synth and the accompaniment engine attach
// to it; it mixes them in the audio thread of whichever backend plays (see
// DefaultAudioBackends). Its own thread opens the backends, and nothing the interface thread
// calls waits for an opening: when a server is lost it is tried again every two seconds, and
// while the stream plays through a fallback a preferred server is asked for; a new stream opens
// beside the one that plays and takes over only once it plays itself. While nothing holds it in
// use, a backend that can pause is paused after a silence. When the stream keeps dropping out, it
// asks for a larger period.
class AudioStream final : public AudioMixer {
 public:
  using Timing = AudioStreamTiming;

  AudioStream();
  explicit AudioStream(std::vector<AudioBackendFactory> backends, Timing timing = {});
  ~AudioStream() override;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Adds the source once, however often it is attached, and opens the stream when none runs.
  // False when every backend failed (a failed open is tried again at the next call); true once
  // a backend runs, or while an opening still waits for a slow server.
  bool attach(AudioSource* source) override;
  void detach(AudioSource* source) override;
  void wake() override;
  void setInUse(bool inUse) override;

  // Stops the audio thread and the reconnecting; the sources may be destroyed afterwards.
  void close();
  // The same, but gives up after `limit`: a backend stuck in a frozen sound server must not
  // keep the program from ending. Returns false when it gave up; the stream is then unusable
  // and the caller should end the process at once.
  bool close(std::chrono::milliseconds limit);

  bool isOpen() const;
  // The short name of the backend that runs ("pipewire", "jack", "pulseaudio", "alsa", "wav"),
  // empty while none.
  std::string driverName() const;
  // What the running backend was granted, empty while none.
  std::string description() const;
  bool isPaused() const { return paused_.load(); }

 private:
  // kWaiting: no backend opened, but a server is there that did not answer in time.
  enum class Attempt { kNone, kOpening, kOpened, kWaiting, kFailed };
  class Gate;
  struct Opened;

  // What the backend that plays calls, through its gate.
  bool render(float* left, float* right, int frames) noexcept;
  bool pauseStands() const noexcept { return paused_.load(); }
  void lost(std::uint64_t from, const std::string& reason) noexcept;

  // On the stream's own thread.
  void run();
  // Opens the backends from `first` to `last` in turn, with no lock held, and returns the first
  // that plays; sets serverSlow_ when one was there but did not answer.
  Opened openFirst(int first, int last);
  // Makes `opened` the stream that plays and closes the one it replaces; logs after `news`.
  void goLive(Opened opened, const char* news);
  // Opens a stream when none plays; whether one plays afterwards, and whether it opened it.
  bool openIfNone(int last, bool& opened);
  void handleLoss(std::uint64_t from, const std::string& reason);
  void moveBackIfPreferredPlays();
  void watchDropouts();
  void tellSources(bool running);
  // Once the new backend's thread has rendered: raises it to a real-time priority and says so.
  void raiseAudioThread();
  bool wantsStream() const;
  AudioBackend* probeFor(int index);

  std::vector<AudioBackendFactory> factories_;
  Timing timing_;

  std::array<std::atomic<AudioSource*>, 4> sources_{};
  std::atomic<int> inProcess_{0};
  std::mutex sourcesMutex_;  // slot changes and the news told to the sources

  // Idle pause: the audio thread counts silent frames and asks to pause; a wake counts as
  // activity, so a note that arrives while it decides is never left corked.
  std::atomic<std::uint64_t> activity_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> inUse_{false};
  std::atomic<pid_t> audioThread_{0};  // the thread that rendered first since going live
  std::uint64_t lastActivity_ = 0;     // audio thread only
  int silentFrames_ = 0;               // audio thread only
  std::atomic<bool> pausable_{false};
  bool realtimeWanted_ = false;  // the stream's thread only

  // The stream that plays. Held only to swap or read it, never while a backend opens or
  // closes: an opening may wait a second for a server, the interface thread never does.
  mutable std::mutex mutex_;
  std::unique_ptr<Gate> gate_;
  std::unique_ptr<AudioBackend> backend_;
  std::atomic<int> backendIndex_{-1};
  bool everOpened_ = false;   // the stream's thread only
  std::uint64_t gateCount_ = 0;  // the stream's thread only
  bool serverSlow_ = false;   // the stream's thread only
  // Per preferred backend, kept for its probes: asking a server again and again must not
  // connect anew each time.
  std::vector<std::unique_ptr<AudioBackend>> probes_;  // the stream's thread only
  std::chrono::steady_clock::time_point nextMoveBack_{};
  std::chrono::milliseconds moveBackWait_{0};
  // Dropouts seen at each check within the window: (when, the backend's count then).
  std::vector<std::pair<std::chrono::steady_clock::time_point, int>> dropoutChecks_;

  // The stream's thread, woken by attach(), lost() and close().
  std::mutex eventMutex_;
  std::condition_variable event_;
  bool openRequested_ = false;
  Attempt attempt_ = Attempt::kNone;  // the outcome attach() waits for
  bool lostPending_ = false;
  std::uint64_t lostFrom_ = 0;  // the gate of the stream that was lost
  bool retrying_ = false;  // no backend runs, though sources want one
  int retryLast_ = -1;     // the last backend a retry asks: after a loss, the one lost
  bool stopping_ = false;
  std::string lostReason_;
  std::thread worker_;
  std::mutex closeMutex_;  // a close that gave up may still be running beside the destructor's
};

}  // namespace quellwyn::audio
