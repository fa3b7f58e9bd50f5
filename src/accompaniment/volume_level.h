// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::accompaniment {

// The master volume, in hundredths of a dB, for an accompaniment volume level 0..100: silence for
// 0, otherwise 50 × level − 2500, so 50 is 0 dB, each step of 2 is 1 dB and 100 is +25 dB.
constexpr int MasterVolumeForLevel(int level) {
  return level == 0 ? -10000 : 50 * level - 2500;
}

}  // namespace quellwyn::accompaniment
