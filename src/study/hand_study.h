// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "study/staff_range.h"

namespace quellwyn::study {

// What the picture box shows after a key is played with the mouse during hand study.
struct PictureStep {
  enum class Kind { kUnchanged, kIdle, kStaff };
  Kind kind = Kind::kUnchanged;
  Clef clef = Clef::kBass;  // for kStaff
  int index = 0;            // for kStaff
  friend bool operator==(const PictureStep&, const PictureStep&) = default;
};

// Which hand study runs: at most one at a time.
enum class HandStudy { kOff, kBass, kTreble };

// A key inside the running study's staff range shows its picture, any other key the idle
// picture; with no study running the picture stays as it is.
PictureStep HandStudyPictureStep(HandStudy study, int key);

}  // namespace quellwyn::study
