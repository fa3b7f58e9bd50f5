// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace quellwyn::accompaniment::testing {

// Counts calls of malloc/calloc/realloc/free made by this thread between Begin() and End(),
// whichever library makes them (the counters replace the C allocator entry points).
void BeginCountingAllocations();
std::size_t EndCountingAllocations();

}  // namespace quellwyn::accompaniment::testing
