// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// MIDI files written byte by byte for the tests, so that a test can say exactly what a file
// holds, damaged or not: running status, odd events, lengths that lie.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quellwyn::songs::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (const int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

inline void AppendBigEndian(Bytes& out, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void AppendVariableLength(Bytes& out, std::uint32_t value) {
  Bytes groups;
  do {
    groups.insert(groups.begin(), static_cast<std::uint8_t>(value & 0x7F));
    value >>= 7;
  } while (value != 0);
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
  out.insert(out.end(), groups.begin(), groups.end());
}

// The events of one track; each call writes a delta time, then the event as given.
class Track {
 public:
  // Any bytes after the delta time: running status, a damaged event.
  Track& Raw(std::uint32_t delta, std::initializer_list<int> bytes) {
    AppendVariableLength(body_, delta);
    return Put(bytes);
  }
  // Bytes with no delta time before them: a delta time of the test's own.
  Track& Put(std::initializer_list<int> bytes) {
    Append(body_, bytes);
    return *this;
  }
  Track& On(std::uint32_t delta, int channel, int note, int velocity = 80) {
    return Raw(delta, {0x90 | channel, note, velocity});
  }
  Track& Off(std::uint32_t delta, int channel, int note) {
    return Raw(delta, {0x80 | channel, note, 64});
  }
  Track& Meta(std::uint32_t delta, int type, std::string_view data) {
    AppendVariableLength(body_, delta);
    Append(body_, {0xFF, type});
    AppendVariableLength(body_, static_cast<std::uint32_t>(data.size()));
    body_.insert(body_.end(), data.begin(), data.end());
    return *this;
  }
  Track& Name(std::string_view name) { return Meta(0, 0x03, name); }
  Track& Tempo(std::uint32_t delta, std::uint32_t micros) {
    return Raw(delta, {0xFF, 0x51, 3, int(micros >> 16 & 0xFF), int(micros >> 8 & 0xFF),
                       int(micros & 0xFF)});
  }
  Track& Time(std::uint32_t delta, int beats, int log2BeatType) {
    return Raw(delta, {0xFF, 0x58, 4, beats, log2BeatType, 24, 8});
  }
  Track& Key(std::uint32_t delta, int fifths, bool minor) {
    return Raw(delta, {0xFF, 0x59, 2, fifths & 0xFF, minor ? 1 : 0});
  }
  Track& End(std::uint32_t delta = 0) { return Raw(delta, {0xFF, 0x2F, 0}); }

  // The chunk: "MTrk", the body's length (or a claimed one), the body.
  Bytes Chunk() const { return ChunkClaiming(static_cast<std::uint32_t>(body_.size())); }
  Bytes ChunkClaiming(std::uint32_t length) const {
    Bytes out{'M', 'T', 'r', 'k'};
    AppendBigEndian(out, length, 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  Bytes body_;
};

// A header chunk claiming `tracks` tracks, then the chunks as given.
inline Bytes MidiFile(int format, int tracks, int division, std::initializer_list<Bytes> chunks) {
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  AppendBigEndian(out, static_cast<std::uint32_t>(format), 2);
  AppendBigEndian(out, static_cast<std::uint32_t>(tracks), 2);
  AppendBigEndian(out, static_cast<std::uint32_t>(division), 2);
  for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// The usual case: the header counts the tracks given.
inline Bytes MidiFile(int format, int division, std::initializer_list<Track> tracks) {
  Bytes out = MidiFile(format, static_cast<int>(tracks.size()), division, {});
  for (const Track& t : tracks) {
    const Bytes chunk = t.Chunk();
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace quellwyn::songs::testing
