// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "artwork/staff_engraver.h"

namespace quellwyn::study {

using artwork::Clef;

// Keys that have a staff picture: the bass staff shows C2..G4, the treble staff E3..F6.
inline constexpr int kBassLowKey = 15;
inline constexpr int kBassHighKey = 46;
inline constexpr int kTrebleLowKey = 31;
inline constexpr int kTrebleHighKey = 68;

constexpr int LowKey(Clef clef) {
  return clef == Clef::kBass ? kBassLowKey : kTrebleLowKey;
}
constexpr int HighKey(Clef clef) {
  return clef == Clef::kBass ? kBassHighKey : kTrebleHighKey;
}

constexpr bool HasStaffPicture(Clef clef, int index) {
  return index >= LowKey(clef) && index <= HighKey(clef);
}

}  // namespace quellwyn::study
