// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_artwork.h"

#include "artwork/keyboard_strip.h"
#include "artwork/study_clef.h"
#include "study/idle_picture.h"

namespace quellwyn::app {

StartupArtwork DrawStartupArtwork(qreal dpr) {
  using namespace artwork;
  // The ratio is stored beside the images drawn with it, so whoever holds the result can tell
  // which dpr it was made for.
  return {.dpr = dpr,
          .bassClef = StudyClefImage(Clef::kBass, dpr),
          .trebleClef = StudyClefImage(Clef::kTreble, dpr),
          .strips = {KeyboardStripImage(StripSide::kLeft, dpr),
                     KeyboardStripImage(StripSide::kRight, dpr)},
          .idle = study::IdlePictureImage(dpr)};
}

std::shared_future<StartupArtwork> StartDrawingStartupArtwork(qreal dpr) {
  // With std::launch::async the drawing starts at once on its own thread; the default policy could
  // defer it to the first get(). Dropping the last copy of this future blocks until the drawing is
  // done.
  return std::async(std::launch::async, DrawStartupArtwork, dpr).share();
}

}  // namespace quellwyn::app
