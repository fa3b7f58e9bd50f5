// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "study/staff_range.h"

namespace quellwyn::study {

// Where a key's note is written: its staff step (0 bottom line, 8 top line) and whether it
// carries a sharp. Black keys are spelled as the white key below raised by a sharp, the
// spelling a beginner meets first.
struct StaffNote {
  int step = 0;
  bool sharp = false;
};

StaffNote StaffNoteOf(Clef clef, int index);

}  // namespace quellwyn::study
