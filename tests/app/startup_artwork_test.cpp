// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_artwork.h"

#include <gtest/gtest.h>

#include "artwork/loudspeaker.h"

namespace quellwyn::app {
namespace {

// The threads that draw the start-up pictures side by side share the font database's first
// set-up; what each hands over must be what one thread draws alone, at every ratio.
TEST(StartupArtwork, TheThreadsDrawWhatOneThreadDraws) {
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    const StartupArtwork threads = StartDrawingStartupArtwork(dpr).get();
    const StartupArtwork one = DrawStartupArtwork(dpr);
    EXPECT_EQ(threads.dpr, dpr);
    const struct {
      const char* name;
      const QImage& drawn;
      const QImage& expected;
    } pictures[] = {
        {"bass clef", threads.bassClef, one.bassClef},
        {"treble clef", threads.trebleClef, one.trebleClef},
        {"left strip", threads.strips[0], one.strips[0]},
        {"right strip", threads.strips[1], one.strips[1]},
        {"idle picture", threads.idle, one.idle},
        {"left loudspeaker", threads.speakers[0], one.speakers[0]},
        {"right loudspeaker", threads.speakers[1], one.speakers[1]},
    };
    for (const auto& picture : pictures) {
      SCOPED_TRACE(picture.name);
      ASSERT_FALSE(picture.drawn.isNull());
      EXPECT_EQ(picture.drawn.devicePixelRatio(), dpr);
      EXPECT_TRUE(picture.drawn == picture.expected);
    }
  }
}

// The window's loudspeakers are drawn once and laid on each panel; each must look as the
// loudspeaker drawn on its own panel does.
TEST(StartupArtwork, EachLoudspeakerIsTheOneDrawnOnItsPanel) {
  const StartupArtwork art = DrawStartupArtwork(1.0);
  const QColor panels[] = {artwork::LeftSpeakerPanel(), artwork::RightSpeakerPanel()};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QImage alone = artwork::LoudspeakerImage(panels[i], 1.0);
    ASSERT_EQ(art.speakers[i].size(), alone.size());
    int worst = 0;
    for (int y = 0; y < alone.height(); ++y) {
      for (int x = 0; x < alone.width(); ++x) {
        const QRgb a = art.speakers[i].pixel(x, y), b = alone.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    }
    EXPECT_LE(worst, 2) << "laying the loudspeaker on its panel changes its colours";
  }
}

}  // namespace
}  // namespace quellwyn::app
