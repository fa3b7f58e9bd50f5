#pragma once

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

#include "midi/audio_backend.h"
#include "midi/audio_source.h"

namespace quellwyn::midi {

// How soon the stream tries a lost server again and how long a silence lasts before it pauses.
struct AudioStreamTiming {
  std::chrono::milliseconds retryInterval{2000};
  int idleFramesBeforePause = 3 * AudioMixer::kSampleRate;
};

// The one output stream of the program. The piano synth and the accompaniment engine attach
// to it; it mixes them in the audio thread of whichever backend opened (see
// DefaultAudioBackends). It pauses a backend that can pause after a few seconds of silence, so
// an idle piano does not wake the processor, and when a backend reports its server gone it
// closes it and opens again every two seconds until a server answers.
class AudioStream final : public AudioMixer, private AudioClient {
 public:
  using Timing = AudioStreamTiming;

  AudioStream();
  explicit AudioStream(std::vector<AudioBackendFactory> backends, Timing timing = {});
  ~AudioStream() override;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Opens the stream when none runs (a failed open is tried again at the next call) and adds
  // the source once, however often it is attached.
  bool attach(AudioSource* source) override;
  void detach(AudioSource* source) override;
  void wake() override;

  // Stops the audio thread and the reconnecting; the sources may be destroyed afterwards.
  void close();
  // The same, but gives up after `limit`: a backend stuck in a frozen sound server must not
  // keep the program from ending. Returns false when it gave up; the stream is then unusable
  // and the caller should end the process at once.
  bool close(std::chrono::milliseconds limit);

  bool isOpen() const;
  // The short name of the backend that runs ("pulseaudio", "alsa", "wav"), empty while none.
  std::string driverName() const;
  // What the running backend was granted, empty while none.
  std::string description() const;
  bool isPaused() const { return paused_.load(); }

 private:
  bool render(float* left, float* right, int frames) noexcept override;
  void lost(const std::string& reason) noexcept override;

  // Both with mutex_ held. openLocked tries every backend in turn, or only the one at `only`.
  bool openLocked(int only = -1);
  void closeBackendLocked();
  void superviseReconnects();

  std::vector<AudioBackendFactory> factories_;
  Timing timing_;

  std::array<std::atomic<AudioSource*>, 4> sources_{};
  std::atomic<int> inProcess_{0};

  // Idle pause: the audio thread counts silent frames and asks to pause; a wake counts as
  // activity, so a note that arrives while it decides is never left corked.
  std::atomic<std::uint64_t> activity_{0};
  std::atomic<bool> paused_{false};
  std::uint64_t lastActivity_ = 0;  // audio thread only
  int silentFrames_ = 0;            // audio thread only
  bool pausable_ = false;

  mutable std::mutex mutex_;  // the backend and its replacement
  std::unique_ptr<AudioBackend> backend_;
  int backendIndex_ = -1;
  bool everOpened_ = false;

  // The reconnecting thread, woken by lost() and close().
  std::mutex eventMutex_;
  std::condition_variable event_;
  bool lostPending_ = false;
  bool stopping_ = false;
  std::string lostReason_;
  std::thread supervisor_;
  std::mutex closeMutex_;  // a close that gave up may still be running beside the destructor's
};

}  // namespace quellwyn::midi
