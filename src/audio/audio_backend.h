// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quellwyn::audio {

// What a backend's audio thread calls: the mix, and the news that the stream died.
class AudioClient {
 public:
  virtual ~AudioClient() = default;

  // Fills `frames` frames of left/right with the mix. Returns true when everything has been
  // silent long enough that a backend able to pause may stop asking for sound until resume().
  virtual bool render(float* left, float* right, int frames) noexcept = 0;
  // The stream stopped for good (the server went away). Called at most once per open, from
  // the backend's own thread: it must return at once and must not call back into the backend.
  virtual void lost(const std::string& reason) noexcept = 0;
  // Whether the pause render() asked for still stands when the backend carries it out on another
  // thread: a wake that came in between has ended it, and the stream must go on.
  virtual bool pauseStands() const noexcept { return true; }
};

// One way to reach the speakers: a sound server, an ALSA device, a WAV file.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Opens the stream; its thread then calls client.render() until close(). Gives up within
  // about a second when the server does not answer.
  virtual bool open(AudioClient& client) = 0;
  // Stops the thread; client.render() is not called afterwards.
  virtual void close() = 0;
  // Whether the server this backend reaches answers now, asked without opening a stream: the
  // stream asks it of a preferred backend while it plays through a fallback. Returns within
  // about a second.
  virtual bool probe() { return false; }
  // After a failed open or probe: whether the server was there but did not answer in time (a
  // frozen or slow server), rather than missing or refusing.
  virtual bool timedOut() const { return false; }
  // Whether its audio thread should run at a real-time priority: a device's, a server's and the
  // sound file's do, as a late period would run the notes played meanwhile together.
  virtual bool wantsRealtime() const { return true; }
  // Whether opening it may wait without a limit for a sound server: FluidSynth's ALSA driver
  // (ALSA's configuration hooks and default device are often a server's plugin) and its SDL
  // driver (which tries the servers first). Not tried while a server does not answer.
  virtual bool mayWaitForASoundServer() const { return false; }
  // Whether this backend honours render()'s request to pause.
  virtual bool canPause() const { return false; }
  // Ends a pause that render() asked for. Called from any thread but the backend's own.
  virtual void resume() {}
  // Times the stream missed a period since the open (the server's xruns, underflows): counted
  // on the backend's thread, read from any other.
  virtual int dropouts() const { return 0; }
  // The period the stream runs at, in frames of AudioMixer::kSampleRate.
  virtual int periodFrames() const { return 0; }
  // Asks the server for a larger period after repeated dropouts, keeping the stream open. False
  // when this backend cannot change it. Called from any thread but the backend's own.
  virtual bool setPeriodFrames(int /*frames*/) { return false; }
  // The short name of the way in ("pipewire", "jack", "pulseaudio", "alsa", "wav").
  virtual std::string name() const = 0;
  // What was granted, for the log: "PulseAudio 16.1, 128 frames, 10.7 ms".
  virtual std::string description() const = 0;
};

using AudioBackendFactory = std::function<std::unique_ptr<AudioBackend>()>;

// The backends tried in turn: the WAV file when QUELLWYN_AUDIO_FILE is set; otherwise our
// native PipeWire client, our client of a plain JACK server, our PulseAudio client for a
// PulseAudio server, then FluidSynth's own drivers for a desktop without a server.
std::vector<AudioBackendFactory> DefaultAudioBackends();

}  // namespace quellwyn::audio
