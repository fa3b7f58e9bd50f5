// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_artwork.h"

#include "artwork/keyboard_strip.h"
#include "artwork/loudspeaker.h"
#include "artwork/study_clef.h"
#include "study/idle_picture.h"

namespace quellwyn::app {

namespace {

// The clefs and the strips; the idle picture and the loudspeakers are drawn beside them.
StartupArtwork DrawClefsAndStrips(qreal dpr) {
  using namespace artwork;
  StartupArtwork art;
  art.dpr = dpr;
  art.bassClef = StudyClefImage(Clef::kBass, dpr);
  art.trebleClef = StudyClefImage(Clef::kTreble, dpr);
  art.strips = {KeyboardStripImage(StripSide::kLeft, dpr),
                KeyboardStripImage(StripSide::kRight, dpr)};
  return art;
}

std::array<QImage, 2> DrawLoudspeakers(qreal dpr) {
  return artwork::LoudspeakerImages(artwork::LeftSpeakerPanel(), artwork::RightSpeakerPanel(),
                                    dpr);
}

}  // namespace

StartupArtwork DrawStartupArtwork(qreal dpr) {
  StartupArtwork art = DrawClefsAndStrips(dpr);
  art.idle = study::IdlePictureImage(dpr);
  art.speakers = DrawLoudspeakers(dpr);
  return art;
}

std::shared_future<StartupArtwork> StartDrawingStartupArtwork(qreal dpr) {
  // The loudspeakers need no font. The idle picture alone takes about as long as the clefs and
  // the strips together: after the font database's first set-up, which both wait for, each is
  // drawn on its own thread.
  auto speakers = std::async(std::launch::async, DrawLoudspeakers, dpr);
  auto idle = std::async(std::launch::async, study::IdlePictureImage, dpr);
  return std::async(std::launch::async,
                    [dpr, speakers = std::move(speakers), idle = std::move(idle)]() mutable {
                      StartupArtwork art = DrawClefsAndStrips(dpr);
                      art.idle = idle.get();
                      art.speakers = speakers.get();
                      return art;
                    })
      .share();
}

}  // namespace quellwyn::app
