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
};

// The one output stream of the program. The piano synth and the accompaniment engine attach
// to it; it mixes them in the audio thread of whichever backend opened (see
// DefaultAudioBackends). Its own thread opens the backends, so the interface thread never waits
// for a sound server: when one is lost it tries again every two seconds, and while the stream
// plays through a fallback it asks the preferred servers and moves back as soon as one answers.
// While nothing holds it in use, a backend that can pause is paused after a silence.
class AudioStream final : public AudioMixer, private AudioClient {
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

  bool render(float* left, float* right, int frames) noexcept override;
  void lost(const std::string& reason) noexcept override;

  // On the stream's own thread.
  void run();
  // Tries the backends from `first` to `last` in turn; with mutex_ held. The log line names
  // the backend opened, after `news` ("back, " once a stream ran before).
  bool openLocked(int first, int last, const char* news = nullptr);
  void closeBackendLocked();
  void handleLoss(const std::string& reason);
  void moveBackIfPreferredAnswers();
  void tellSources(bool running);
  // Once the new backend's thread has rendered: raises it to a real-time priority and says so.
  void raiseAudioThread();
  bool wantsStream() const;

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
  std::atomic<pid_t> audioThread_{0};  // the thread that rendered first since the open
  std::uint64_t lastActivity_ = 0;     // audio thread only
  int silentFrames_ = 0;               // audio thread only
  bool pausable_ = false;
  bool realtimeWanted_ = false;

  mutable std::mutex mutex_;  // the backend and its replacement
  std::unique_ptr<AudioBackend> backend_;
  std::atomic<int> backendIndex_{-1};  // read without mutex_ by the stream's thread
  bool everOpened_ = false;
  bool serverSlow_ = false;  // the last failed opening met a server that did not answer

  // The stream's thread, woken by attach(), lost() and close().
  std::mutex eventMutex_;
  std::condition_variable event_;
  bool openRequested_ = false;
  Attempt attempt_ = Attempt::kNone;  // the outcome attach() waits for
  bool lostPending_ = false;
  bool retrying_ = false;  // no backend runs, though sources want one
  int retryLast_ = -1;     // the last backend a retry asks: after a loss, the one lost
  bool stopping_ = false;
  std::string lostReason_;
  std::thread worker_;
  std::mutex closeMutex_;  // a close that gave up may still be running beside the destructor's
};

}  // namespace quellwyn::audio
