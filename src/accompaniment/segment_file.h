// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "accompaniment/music_data.h"

namespace quellwyn::accompaniment {

// Reads a segment file (RIFF form "DMSG", layout in music_file_format.md). Throws DataFileFault
// naming the fault; never reads outside `file`. The style reference is resolved by the loader.
SegmentData ParseSegmentFile(std::span<const std::uint8_t> file);

}  // namespace quellwyn::accompaniment
