// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Chunk identifiers and record sizes of the style ("Dsty.X") and segment ("Dsgt.X") files. Shared
// by the reader in this library and by the build-time generator under resources/music/, so both
// sides agree byte for byte. The layout itself is described in music_file_format.md.

#include <cstdint>

namespace quellwyn::accompaniment::format {

constexpr std::uint32_t FourCc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

constexpr std::uint32_t kRiff = FourCc("RIFF");
constexpr std::uint32_t kList = FourCc("LIST");

constexpr std::uint32_t kStyleForm = FourCc("DMST");
constexpr std::uint32_t kSegmentForm = FourCc("DMSG");

// Style file.
constexpr std::uint32_t kStyleHeader = FourCc("styh");
constexpr std::uint32_t kName = FourCc("name");
constexpr std::uint32_t kBandList = FourCc("bnds");
constexpr std::uint32_t kBand = FourCc("band");
constexpr std::uint32_t kPatternList = FourCc("pats");
constexpr std::uint32_t kPattern = FourCc("patn");
constexpr std::uint32_t kPatternHeader = FourCc("pth ");
constexpr std::uint32_t kNotes = FourCc("note");

// Segment file.
constexpr std::uint32_t kSegmentHeader = FourCc("segh");
constexpr std::uint32_t kTrackList = FourCc("trks");
constexpr std::uint32_t kChordTrack = FourCc("crdt");
constexpr std::uint32_t kCommandTrack = FourCc("cmdt");
constexpr std::uint32_t kStyleTrack = FourCc("styt");
constexpr std::uint32_t kBandTrack = FourCc("bndt");

constexpr std::uint32_t kVersion = 1;
constexpr int kTicksPerQuarter = 768;
constexpr int kGuidSize = 16;

// Fixed record sizes in bytes.
constexpr int kStyleHeaderSize =
    4 + kGuidSize + 2 + 2 + 4 + 4;             // version, guid, time sig, tempo, ppq
constexpr int kBandFixedSize = 2 + 2;          // bank, program; name follows
constexpr int kPatternHeaderSize = 1 + 1 + 2;  // groove low, high, bars
constexpr int kNoteSize = 4 + 1 + 1 + 2;       // tick, key, velocity, reserved
constexpr int kSegmentHeaderSize = 4 + kGuidSize + 4 + 2 + 2;  // version, guid, bars, time sig
constexpr int kChordSize = 4 + 1 + 1 + 2;                      // bar, root, quality, reserved
constexpr int kCommandSize = 4 + 1 + 1 + 2;                    // tick, command, value, reserved
constexpr int kStyleRefSize = 4 + kGuidSize;                   // tick, style guid
constexpr int kBandRefFixedSize = 4;                           // tick; band name follows

constexpr std::uint8_t kCommandGroove = 1;

// Sanity limits the reader enforces, so a damaged count cannot make it allocate wildly.
constexpr int kMaxBands = 64;
constexpr int kMaxPatterns = 256;
constexpr int kMaxPatternBars = 64;
constexpr int kMaxSegmentBars = 100000;
constexpr int kMaxNameBytes = 256;

}  // namespace quellwyn::accompaniment::format
