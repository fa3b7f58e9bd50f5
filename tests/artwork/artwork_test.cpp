#include "artwork/button_icons.h"
#include "artwork/cursors.h"
#include "artwork/keyboard_strip.h"
#include "artwork/loudspeaker.h"
#include "artwork/music_font.h"
#include "artwork/study_clef.h"
#include "artwork/verdict_decoration.h"
#include "artwork/window_icons.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QIcon>

namespace quellwyn::artwork {
namespace {

int OpaquePixels(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) n += qAlpha(argb.pixel(x, y)) > 128;
  return n;
}

// Rows of the image that hold dark ink anywhere.
std::pair<int, int> InkRows(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int top = -1, bottom = -1;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = argb.pixel(x, y);
      if (qAlpha(p) > 128 && qGray(p) < 100) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
  return {top, bottom};
}

TEST(MusicFont, NotoMusicIsInstalled) {
  const MusicFont font(10);
  ASSERT_TRUE(font.IsAvailable()) << "install fonts-noto-core (scripts/install-deps.sh)";
  EXPECT_FALSE(font.Glyph(MusicFont::kTrebleClef).isEmpty());
  EXPECT_FALSE(font.Glyph(MusicFont::kBassClef).isEmpty());
  // An em of four spaces: the treble clef stands about seven spaces tall.
  const qreal height = font.Glyph(MusicFont::kTrebleClef).boundingRect().height();
  EXPECT_GT(height, 60);
  EXPECT_LT(height, 80);
}

TEST(Artwork, PicturesHaveTheirLogicalSizeAtEveryRatio) {
  for (qreal dpr : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(dpr);
    const std::pair<QImage, QSize> pictures[] = {
        {LoudspeakerImage(LeftSpeakerPanel(), dpr), QSize(209, 193)},
        {KeyboardStripImage(StripSide::kLeft, dpr), QSize(257, 41)},
        {KeyboardStripImage(StripSide::kRight, dpr), QSize(257, 41)},
        {StudyClefImage(Clef::kBass, dpr), QSize(33, 69)},
        {StudyClefImage(Clef::kTreble, dpr), QSize(33, 69)},
        {PicShowCursorImage(dpr), QSize(32, 32)},
        {VerdictPictureCursorImage(dpr), QSize(32, 32)},
        {VerdictDecorationImage(0, dpr), QSize(32, 32)},
        {MainWindowIconImage(32, dpr), QSize(32, 32)},
        {HelpWindowIconImage(32, dpr), QSize(32, 32)},
        {TempoIconImage(0, 24, dpr), QSize(24, 24)},
        {VolumeIconImage(1, 24, dpr), QSize(24, 24)},
    };
    for (const auto& [image, logical] : pictures) {
      EXPECT_EQ(image.devicePixelRatio(), dpr);
      EXPECT_EQ(image.size(), (QSizeF(logical) * dpr).toSize());
      EXPECT_NEAR(image.deviceIndependentSize().width(), logical.width(), 0.5);
      EXPECT_NEAR(image.deviceIndependentSize().height(), logical.height(), 0.5);
      EXPECT_GT(OpaquePixels(image), image.width() * image.height() / 20) << "nearly empty";
    }
  }
}

TEST(Loudspeaker, EdgesAreThePanelColour) {
  for (const QColor& panel : {LeftSpeakerPanel(), RightSpeakerPanel()}) {
    const QImage image = LoudspeakerImage(panel, 2.0);
    for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                          QPoint(image.width() - 1, image.height() - 1)})
      EXPECT_EQ(image.pixelColor(corner).rgb(), panel.rgb());
  }
  EXPECT_EQ(LeftSpeakerPanel(), QColor(168, 119, 227));
  EXPECT_EQ(RightSpeakerPanel(), QColor(164, 112, 226));
}

TEST(StudyClef, TrebleClefReachesPastTheStaffAndBassClefStaysInside) {
  // Staff lines are dark across the card; the clef is what reaches beyond them.
  const auto [trebleTop, trebleBottom] = InkRows(StudyClefImage(Clef::kTreble));
  const auto [bassTop, bassBottom] = InkRows(StudyClefImage(Clef::kBass));
  EXPECT_LT(trebleTop, bassTop - 5);
  EXPECT_GT(trebleBottom, bassBottom + 5);
}

TEST(KeyboardStrip, SidesDifferAndShareTheFelt) {
  const QImage left = KeyboardStripImage(StripSide::kLeft);
  const QImage right = KeyboardStripImage(StripSide::kRight);
  EXPECT_NE(left, right);
  for (const QImage& strip : {left, right}) {
    const QColor felt = strip.pixelColor(128, 39);
    EXPECT_GT(felt.red(), 2 * felt.blue());
    EXPECT_GT(felt.red(), 2 * felt.green());
  }
}

TEST(Icons, DrawnAtEveryRequestedSizeAndScale) {
  const QIcon icons[] = {TempoIcon(0),  TempoIcon(1),     VolumeIcon(0),
                         VolumeIcon(1), MainWindowIcon(), HelpWindowIcon()};
  for (const QIcon& icon : icons) {
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 24, 32, 64, 256})
      for (qreal scale : {1.0, 2.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size), scale);
        EXPECT_EQ(pixmap.size(), QSize(size, size) * scale);
        EXPECT_GT(OpaquePixels(pixmap.toImage()), size * size * scale * scale / 10);
      }
  }
}

TEST(Icons, DownAndUpButtonsDiffer) {
  EXPECT_NE(TempoIconImage(0, 24), TempoIconImage(1, 24));
  EXPECT_NE(VolumeIconImage(0, 24), VolumeIconImage(1, 24));
  EXPECT_NE(MainWindowIconImage(32), HelpWindowIconImage(32));
}

TEST(Icons, DisabledModeIsGrey) {
  const QImage disabled = TempoIcon(1).pixmap(QSize(32, 32), QIcon::Disabled).toImage();
  const QImage normal = TempoIcon(1).pixmap(QSize(32, 32), QIcon::Normal).toImage();
  int coloured = 0, colouredNormal = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      coloured +=
          disabled.pixelColor(x, y).alpha() > 0 && disabled.pixelColor(x, y).hsvSaturation() > 30;
      colouredNormal +=
          normal.pixelColor(x, y).alpha() > 0 && normal.pixelColor(x, y).hsvSaturation() > 30;
    }
  EXPECT_EQ(coloured, 0);
  EXPECT_GT(colouredNormal, 50);
}

TEST(Cursors, BitmapPointersWithTheHotSpotOnTheArrowTip) {
  for (qreal dpr : {1.0, 2.0}) {
    for (const QCursor& cursor : {PicShowCursor(dpr), VerdictPictureCursor(dpr)}) {
      EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
      EXPECT_EQ(cursor.hotSpot(), QPoint(1, 1));  // logical, whatever the ratio
      const QImage image = cursor.pixmap().toImage();
      EXPECT_GT(image.pixelColor(QPoint(1, 2) * dpr).alpha(), 128) << "tip is drawn";
    }
  }
  EXPECT_NE(PicShowCursorImage(), VerdictPictureCursorImage());
}

}  // namespace
}  // namespace quellwyn::artwork
