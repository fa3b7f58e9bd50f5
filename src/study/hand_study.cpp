// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/hand_study.h"

namespace quellwyn::study {

namespace {

// Maps the running study and a played key to a picture step: the study picks the clef,
// HasStaffPicture chooses between that key's staff picture and the idle one, and kOff returns the
// default kUnchanged.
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

PictureStep HandStudyPictureStep(HandStudy study, int key) {
  switch (study) {
    case HandStudy::kOff:
      return {};
    case HandStudy::kBass:
      return StepFor(Clef::kBass, key);
    case HandStudy::kTreble:
      return StepFor(Clef::kTreble, key);
  }
  return {};
}

}  // namespace quellwyn::study
