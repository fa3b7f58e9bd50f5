// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/hand_study.h"

namespace quellwyn::study {

namespace {

PictureStep StepFor(Clef clef, int key) {
  PictureStep step;
  if (HasStaffPicture(clef, key)) {
    step.kind = PictureStep::Kind::kStaff;
    step.clef = clef;
    step.index = key;
  } else {
    step.kind = PictureStep::Kind::kIdle;
  }
  return step;
}

}  // namespace

PictureStep HandStudyPictureStep(bool handStudyBass, int handStudyTreble, int key) {
  PictureStep step;
  // Both checks run in turn, as the handlers do; only one study is ever on at a time.
  if (handStudyBass) step = StepFor(Clef::kBass, key);
  if (handStudyTreble == -1) step = StepFor(Clef::kTreble, key);
  return step;
}

}  // namespace quellwyn::study
