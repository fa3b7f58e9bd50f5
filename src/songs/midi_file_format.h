// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The parts of a Standard MIDI File that the reader and the writer both name: chunks "MThd" (the
// header: format, track count, division) and "MTrk" (a track: events, each after a delta time),
// numbers big-endian, delta times and lengths as variable-length quantities of 7 bits a byte.
namespace quellwyn::songs::smf {

inline constexpr char kHeaderId[] = "MThd";
inline constexpr char kTrackId[] = "MTrk";
inline constexpr std::uint32_t kHeaderLength = 6;

// Status bytes outside the channel messages.
inline constexpr std::uint8_t kSysEx = 0xF0;
inline constexpr std::uint8_t kSysExContinued = 0xF7;
inline constexpr std::uint8_t kMeta = 0xFF;

// Meta event types.
namespace meta {
inline constexpr std::uint8_t kText = 0x01;  // a .kar writes "@T" and its title in one
inline constexpr std::uint8_t kTrackName = 0x03;
inline constexpr std::uint8_t kEndOfTrack = 0x2F;
inline constexpr std::uint8_t kTempo = 0x51;          // 3 bytes: microseconds a quarter
inline constexpr std::uint8_t kTimeSignature = 0x58;  // 4 bytes: beats, log2 beat type, 2 more
inline constexpr std::uint8_t kKeySignature = 0x59;   // 2 bytes: fifths (signed), minor
}  // namespace meta

// A variable-length quantity has at most 4 bytes.
inline constexpr std::uint32_t kMaxVariableLength = 0x0FFFFFFF;
// A division with the top bit clear is ticks a quarter; set, it is SMPTE frames and subframes.
inline constexpr int kMaxTicksPerQuarter = 0x7FFF;
inline constexpr std::uint32_t kMaxTempo = 0xFFFFFF;

}  // namespace quellwyn::songs::smf
