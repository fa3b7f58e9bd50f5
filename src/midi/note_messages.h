#pragma once

#include <cstdint>

namespace quellwyn::midi {

// Short messages packed as the output takes them: status | data1 << 8 | data2 << 16.
constexpr std::uint32_t NoteOnMessage(int noteBase, int index, int velocity, int channel) {
  return static_cast<std::uint32_t>((noteBase + index) * 256 + 0x90 + velocity * 65536 + channel);
}

constexpr std::uint32_t NoteOffMessage(int noteBase, int index, int channel) {
  return static_cast<std::uint32_t>((noteBase + index) * 256 + 0x80 + channel);
}

constexpr std::uint32_t ProgramChangeMessage(int program) {
  return static_cast<std::uint32_t>(program * 256 + 0xC0);
}

}  // namespace quellwyn::midi
