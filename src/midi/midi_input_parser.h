// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/piano_keys.h"

namespace quellwyn::midi {

// What a MIDI keyboard can ask of the piano. Keys are indexes 0..87 (MIDI note - 21).
struct MidiInputEvent {
  enum class Kind : std::uint8_t { kNoteOn, kNoteOff, kSustain, kAllNotesOff, kResetControllers };
  Kind kind = Kind::kNoteOff;
  std::uint8_t key = 0;    // note events
  std::uint8_t value = 0;  // note-on velocity 1..127; sustain pedal 0..127

  friend bool operator==(const MidiInputEvent&, const MidiInputEvent&) = default;
};

// Turns the bytes of one MIDI source, however they are cut into pieces, into events. Running
// status, real-time bytes inside a message, system exclusive messages of any length and stray
// data bytes are all handled; what the piano has no use for is skipped. Messages on every
// channel count, since keyboards differ in the channel they send on.
class MidiInputParser {
 public:
  static constexpr int kLowestNote = base::kLowestMidiNote;
  static constexpr int kHighestNote = 108;  // C8, key 87

  // Feeds one byte; returns the event it completes, if any.
  std::optional<MidiInputEvent> Feed(std::uint8_t byte);

  // Feeds a buffer, handing each event to `onEvent`.
  template <typename OnEvent>
  void Feed(const std::uint8_t* bytes, std::size_t size, OnEvent&& onEvent) {
    for (std::size_t i = 0; i < size; ++i) {
      if (const auto event = Feed(bytes[i])) onEvent(*event);
    }
  }

 private:
  std::optional<MidiInputEvent> Complete() const;

  std::uint8_t status_ = 0;  // the status the next data bytes belong to; 0 for none
  int needed_ = 0;           // data bytes in a message of that status
  int have_ = 0;
  std::uint8_t data_[2] = {0, 0};
  bool inSysEx_ = false;
};

}  // namespace quellwyn::midi
