// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "source_text.h"

namespace quellwyn::accompaniment::gen {

// The byte images of "Dsty.X" and "Dsgt.X", laid out as src/accompaniment/music_file_format.md
// describes.
std::vector<std::uint8_t> BuildStyleFile(const StyleSpec& style);
std::vector<std::uint8_t> BuildSegmentFile(const SegmentSpec& segment);

}  // namespace quellwyn::accompaniment::gen
