// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::audio {

// Something that renders into the shared audio stream: the piano synth and the accompaniment
// engine. render() runs on the audio thread: it must not block, lock or allocate.
class AudioSource {
 public:
  virtual ~AudioSource() = default;

  // Adds `frames` samples of stereo sound into left/right (the stream has zeroed them first).
  virtual void render(float* left, float* right, int frames) noexcept = 0;
  // True while the source must be rendered even in silence (a rhythm whose clock runs), so the
  // stream does not pause under it.
  virtual bool keepsStreamRunning() const noexcept { return false; }
  // Whether the stream the source is attached to runs, told on attaching and at every change
  // (off the audio thread). While it does not, nothing renders the source: a note started then
  // would sound late, all at once, when the stream runs again.
  virtual void streamRunning(bool /*running*/) noexcept {}
};

// The shared output stream as its users see it. attach() starts the stream on first use and
// returns false when no stream can be opened; detach() returns once the audio thread no longer
// touches the source, so the caller may destroy it afterwards. wake() says that something is
// about to sound, so a stream that paused for silence runs again. While the program is in use
// (its window shown), the stream never pauses, so no sound device falls asleep under a player
// who stops to think.
class AudioMixer {
 public:
  static constexpr int kSampleRate = 48000;

  virtual ~AudioMixer() = default;
  virtual bool attach(AudioSource* source) = 0;
  virtual void detach(AudioSource* source) = 0;
  virtual void wake() {}  // a mixer that never pauses has nothing to do
  virtual void setInUse(bool /*inUse*/) {}
};

}  // namespace quellwyn::audio
