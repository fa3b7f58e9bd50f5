// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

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

// Points the music font lookup at a face that is not installed, as on a machine without
// fonts-noto-core, for as long as it lives.
class AbsentMusicFont {
 public:
  explicit AbsentMusicFont(const char* family = "Quellwyn Absent Face") {
    MusicFont::SetFamily(QString::fromLatin1(family));
  }
  ~AbsentMusicFont() { MusicFont::SetFamily(QString::fromLatin1(MusicFont::kNotoMusic)); }
  AbsentMusicFont(const AbsentMusicFont&) = delete;
  AbsentMusicFont& operator=(const AbsentMusicFont&) = delete;
};

// A clef outline filled black on white, with a margin, one pixel per unit.
QImage Rendered(const QPainterPath& path) {
  const QRect box = path.boundingRect().toAlignedRect().adjusted(-4, -4, 4, 4);
  QImage image(box.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-box.topLeft());
  p.fillPath(path, Qt::black);
  return image;
}

// Separate stretches of ink met along a row (horizontal) or a column of the image.
int InkCrossings(const QImage& image, int at, bool horizontal) {
  const int length = horizontal ? image.width() : image.height();
  int crossings = 0;
  bool inInk = false;
  for (int i = 0; i < length; ++i) {
    const QPoint p = horizontal ? QPoint(i, at) : QPoint(at, i);
    const bool ink = qGray(image.pixel(p)) < 128;
    crossings += ink && !inInk;
    inInk = ink;
  }
  return crossings;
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

TEST(MusicFont, AMissingFaceIsSaidOnceOnStandardError) {
  ::testing::internal::CaptureStderr();
  const MusicFont installed(10);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(installed.IsAvailable());

  const AbsentMusicFont absent("Quellwyn Missing Face For Warning");
  ::testing::internal::CaptureStderr();
  const MusicFont first(10), second(16);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(first.IsAvailable());
  EXPECT_TRUE(first.Glyph(MusicFont::kTrebleClef).isEmpty());
  EXPECT_NE(said.find("Quellwyn Missing Face For Warning"), std::string::npos) << said;
  EXPECT_NE(said.find("fonts-noto-core"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Without the music face the engraver draws its own clefs. They must read as clefs and sit on
// the staff where the face's glyphs sit; the same checks run on the face's glyphs, so the table
// shows what they measure.
TEST(StaffEngraver, ClefsAreThereWithOrWithoutTheMusicFont) {
  constexpr qreal kSpace = 20;
  struct Case {
    const char* face;
    Clef clef;
    qreal top, bottom;  // expected reach, in spaces above the bottom line
  } cases[] = {
      {MusicFont::kNotoMusic, Clef::kTreble, 5.35, -1.6},
      {"Quellwyn Absent Face", Clef::kTreble, 5.35, -1.6},
      {MusicFont::kNotoMusic, Clef::kBass, 3.6, 0.4},
      {"Quellwyn Absent Face", Clef::kBass, 3.6, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + (c.clef == Clef::kTreble ? " treble" : " bass"));
    MusicFont::SetFamily(QString::fromLatin1(c.face));
    QImage scratch(10, 10, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    StaffFrame frame;
    frame.right = 100;
    frame.space = kSpace;
    const StaffEngraver staff(painter, frame, Qt::black);
    const QPainterPath path = staff.ClefPath(c.clef, 5);
    MusicFont::SetFamily(QString::fromLatin1(MusicFont::kNotoMusic));
    ASSERT_FALSE(path.isEmpty());

    const QRectF box = path.boundingRect();
    const qreal bottomLine = staff.StepY(0);
    EXPECT_NEAR(box.left(), 5, 0.01) << "left edge where asked";
    EXPECT_NEAR((bottomLine - box.top()) / kSpace, c.top, 0.35);
    EXPECT_NEAR((bottomLine - box.bottom()) / kSpace, c.bottom, 0.35);
    EXPECT_GT(box.width(), 2.2 * kSpace);
    EXPECT_LT(box.width(), 3.6 * kSpace);

    // Strokes, not a filled block and not a hairline.
    const QImage image = Rendered(path);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    const qreal share = qreal(ink) / (box.width() * box.height());
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.55);

    const int top = static_cast<int>(box.top()) - 4;  // the image's first row
    const int left = static_cast<int>(box.left()) - 4;
    if (c.clef == Clef::kTreble) {
      // Across the second line: the bowl on both sides of the stem and the curl inside.
      const int gLine = static_cast<int>(std::lround(staff.StepY(2))) - top;
      EXPECT_GE(InkCrossings(image, gLine, true), 3);
      // Down the stem: the top loop, the bowl's crossings and the tail.
      EXPECT_GE(InkCrossings(image, static_cast<int>(box.center().x()) - left, false), 3);
    } else {
      // Down through the dots at the right: one above and one below the fourth line.
      const int dotsX = static_cast<int>(box.right() - 0.2 * kSpace) - left;
      EXPECT_EQ(InkCrossings(image, dotsX, false), 2);
      // The ball on the fourth line, at the left.
      const int fLine = static_cast<int>(std::lround(staff.StepY(6))) - top;
      EXPECT_LT(qGray(image.pixel(static_cast<int>(0.4 * kSpace) + 4, fLine)), 128);
    }
  }
}

TEST(StudyClef, ClefsStayOnTheCardsWithoutTheMusicFont) {
  const AbsentMusicFont absent;
  for (qreal dpr : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(dpr);
    const QImage bass = StudyClefImage(Clef::kBass, dpr);
    const QImage treble = StudyClefImage(Clef::kTreble, dpr);
    // Staff lines alone would make the two cards the same.
    EXPECT_NE(bass, treble);
    const auto [trebleTop, trebleBottom] = InkRows(treble);
    const auto [bassTop, bassBottom] = InkRows(bass);
    EXPECT_LT(trebleTop, bassTop - 5 * dpr);
    EXPECT_GT(trebleBottom, bassBottom + 5 * dpr);
    EXPECT_GT(trebleTop, 0) << "the clef stays on the card";
    EXPECT_LT(trebleBottom, treble.height() - 1);
  }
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
