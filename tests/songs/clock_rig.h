// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A practice clock advanced by hand, block by block, into a sink that records what it played
// and at which frame: the audio thread's side without an audio thread.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/piano_keys.h"
#include "songs/practice_clock.h"

namespace quellwyn::songs::testing {

inline constexpr int kRate = 48000;
inline constexpr int kBlock = 64;

// A note of a timeline made by hand; its index and bar are set by TimelineOf.
inline TimedNote NoteAt(int key, double startSec, double endSec, Hand hand, int channel = 0) {
  TimedNote n;
  n.key = key;
  n.startSec = startSec;
  n.endSec = endSec;
  n.hand = hand;
  n.channel = channel;
  return n;
}

inline std::shared_ptr<const PracticeTimeline> TimelineOf(std::vector<TimedNote> notes,
                                                          std::vector<double> barStartSec) {
  auto t = std::make_shared<PracticeTimeline>();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    notes[i].index = static_cast<int>(i);
    notes[i].bar = 1;
    for (std::size_t b = 1; b + 1 < barStartSec.size(); ++b) {
      if (barStartSec[b] <= notes[i].startSec) notes[i].bar = static_cast<int>(b) + 1;
    }
  }
  t->notes = std::move(notes);
  t->barStartSec = std::move(barStartSec);
  t->programs.assign(16, -1);
  return t;
}

// `count` notes `spacingSec` apart, of right hand, left hand and drums in turn, keys stepping
// by `keyStep` from `firstKey`: a busy piece for the stress tests.
inline std::vector<TimedNote> RoundOfHands(int count, double spacingSec, double lengthSec,
                                           int firstKey, int keyStep) {
  std::vector<TimedNote> notes;
  for (int i = 0; i < count; ++i) {
    const double at = i * spacingSec;
    const Hand hand = i % 3 == 0 ? Hand::kRight : i % 3 == 1 ? Hand::kLeft : Hand::kOther;
    notes.push_back(NoteAt((firstKey + i * keyStep) % base::kKeyCount, at, at + lengthSec, hand,
                           hand == Hand::kOther ? 9 : 0));
  }
  return notes;
}

// Bar lines every second, `bars` bars.
inline std::vector<double> SecondBars(int bars) {
  std::vector<double> starts;
  for (int b = 0; b <= bars; ++b) starts.push_back(b);
  return starts;
}

struct Played {
  std::int64_t frame = 0;
  bool on = false;
  int channel = 0;
  int key = 0;  // the piano's numbering, as the timeline's
  int velocity = 0;
};

class RecordingSink final : public audio::NoteSchedule::Sink {
 public:
  void Play(std::uint32_t message) noexcept override {
    const int status = static_cast<int>(message & 0xF0);
    const int velocity = static_cast<int>((message >> 16) & 0x7F);
    played.push_back({frame, status == 0x90 && velocity > 0, static_cast<int>(message & 0x0F),
                      base::KeyOfMidiNote(static_cast<int>((message >> 8) & 0x7F)), velocity});
  }

  // The frames where `key` was struck, or let go (on `channel`, or on any).
  std::vector<std::int64_t> Frames(int key, bool on, int channel = -1) const {
    std::vector<std::int64_t> frames;
    for (const Played& p : played) {
      if (p.key == key && p.on == on && (channel < 0 || p.channel == channel))
        frames.push_back(p.frame);
    }
    return frames;
  }
  // Keys struck and not let go since.
  std::vector<int> Sounding() const {
    std::vector<int> keys;
    for (const Played& p : played) {
      if (p.on) {
        keys.push_back(p.key);
      } else {
        std::erase(keys, p.key);
      }
    }
    return keys;
  }

  std::int64_t frame = 0;
  std::vector<Played> played;
};

struct ClockRig {
  static std::int64_t NsAt(std::int64_t frame) { return frame * 1'000'000'000 / kRate; }

  // Whole blocks, as the synth renders them; `frames` rounded up to a block.
  void RunFrames(std::int64_t frames) {
    for (const std::int64_t end = frame + frames; frame < end; frame += kBlock) {
      sink.frame = frame;
      clock.Advance(kBlock, NsAt(frame), sink);
    }
  }
  void RunSeconds(double seconds) { RunFrames(std::llround(seconds * kRate)); }
  // The place as the window reads it at the current frame.
  PracticeClock::Position Now() const { return clock.Now(NsAt(frame)); }

  PracticeClock clock{kRate};
  RecordingSink sink;
  std::int64_t frame = 0;
};

// The start of the block nearest to an exact frame.
inline std::int64_t NearestBlock(double frame) {
  return std::llround(frame / kBlock) * kBlock;
}
// The start of the block nearest to `seconds` after the start of block `from`.
inline std::int64_t BlockAfter(std::int64_t from, double seconds) {
  return from + NearestBlock(seconds * kRate);
}

}  // namespace quellwyn::songs::testing
