// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quellwyn::audio {

// Notes sequenced on the audio thread, so that each one starts on its block of samples rather
// than whenever the interface thread got round to sending it: a piece played along with.
//
// The schedule's notes sound on channels of their own: a message on channel c plays on the
// synth's channel 16 + c, so the piece never touches the instrument the keys play on 0 to 15.
class NoteSchedule {
 public:
  // Where a block's messages go: straight into the synth, on the audio thread.
  class Sink {
   public:
    virtual void Play(std::uint32_t message) noexcept = 0;

   protected:
    ~Sink() = default;
  };

  // Audio thread, before each block of `frames` frames (at most 64) the synth renders: plays
  // what falls due within it. `blockNs` is the monotonic time the block is rendered at. It must
  // not block, lock or allocate.
  virtual void Advance(int frames, std::int64_t blockNs, Sink& sink) noexcept = 0;
  // Whether the schedule has anything to play: while it does, the synth never sleeps and the
  // stream never pauses.
  virtual bool Active() const noexcept = 0;

 protected:
  ~NoteSchedule() = default;
};

}  // namespace quellwyn::audio
