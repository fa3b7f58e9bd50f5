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

// handStudyBass: bass study on. handStudyTreble: -1 treble study on, 0 off (the main window's
// own encoding). A key inside the running study's staff range shows its picture, any other key
// the idle picture; with no study running the picture stays as it is.
PictureStep HandStudyPictureStep(bool handStudyBass, int handStudyTreble, int key);

}  // namespace quellwyn::study
