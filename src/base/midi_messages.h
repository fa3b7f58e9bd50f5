// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quellwyn::midi {

// Status bytes of the channel messages (the channel in the low four bits).
namespace status {
inline constexpr int kNoteOff = 0x80;
inline constexpr int kNoteOn = 0x90;
inline constexpr int kKeyPressure = 0xA0;
inline constexpr int kControlChange = 0xB0;
inline constexpr int kProgramChange = 0xC0;
inline constexpr int kChannelPressure = 0xD0;
inline constexpr int kPitchBend = 0xE0;
}  // namespace status

// General MIDI plays percussion on the tenth channel.
inline constexpr int kDrumChannel = 9;

// Short messages packed as the output takes them: status | data1 << 8 | data2 << 16.
constexpr std::uint32_t NoteOnMessage(int noteBase, int index, int velocity, int channel) {
  return static_cast<std::uint32_t>((noteBase + index) * 256 + status::kNoteOn + velocity * 65536 +
                                    channel);
}

constexpr std::uint32_t NoteOffMessage(int noteBase, int index, int channel) {
  return static_cast<std::uint32_t>((noteBase + index) * 256 + status::kNoteOff + channel);
}

constexpr std::uint32_t ControlChangeMessage(int controller, int value, int channel) {
  return static_cast<std::uint32_t>(value * 65536 + controller * 256 + status::kControlChange +
                                    channel);
}

// The sustain pedal's controller.
inline constexpr int kSustainController = 64;
// Channel mode messages: every key of the channel let go (the pedal stays as it is).
inline constexpr int kAllNotesOffController = 123;

constexpr std::uint32_t ProgramChangeMessage(int program) {
  return static_cast<std::uint32_t>(program * 256 + status::kProgramChange);
}

}  // namespace quellwyn::midi
