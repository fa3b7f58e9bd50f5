// SPDX-License-Identifier: GPL-3.0-or-later
// The picture area as the window shows it, rendered at the scales a desktop may use.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <optional>

#include "app/main_form_fixture.h"
#include "study/idle_picture.h"

namespace quellwyn::app {
namespace {

using testing::MainFormFixture;
using testing::Ui;

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kFrame = qRgb(64, 64, 64);

int WhitePixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == kWhite;
  return n;
}

// The main window as a screen at this scale would show it.
QImage Screenshot(MainForm& form, qreal dpr) {
  QImage shot(static_cast<int>(std::ceil(form.width() * dpr)),
              static_cast<int>(std::ceil(form.height() * dpr)), QImage::Format_ARGB32);
  shot.setDevicePixelRatio(dpr);
  shot.fill(Qt::black);
  form.render(&shot);
  shot.setDevicePixelRatio(1);
  return shot;
}

// Where `picture` appears pixel for pixel in `shot`, looked for around `near`.
std::optional<QPoint> FindExact(const QImage& shot, const QImage& picture, QPoint near) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint at = near + QPoint(dx, dy);
      if (shot.copy(QRect(at, picture.size())) == picture) return at;
    }
  return std::nullopt;
}

// The idle picture is tinted all over, so any pure white inside the picture area is a hole cut
// into it: once a white panel over its top right corner, at fractional scales white seams along
// its edges. It has to show whole, sharp (not resampled) and framed on all four sides.
TEST(PictureArea, IdlePictureShowsWholeAtEveryScale) {
  MainFormFixture f;
  MainForm& form = f.start();
  for (qreal dpr : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(dpr);
    QImage idle = study::IdlePictureImage(dpr).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(WhitePixels(idle, idle.rect()), 0) << "the idle picture itself holds white";
    idle.setDevicePixelRatio(1);
    Ui(form).pictureArea->setPicture(study::IdlePicture(dpr));
    const QImage shot = Screenshot(form, dpr);

    // The device pixels of the picture area, the frame's logical pixel taken off each side.
    const QRectF logical = QRectF(Ui(form).pictureArea->geometry()).adjusted(1, 1, -1, -1);
    const QRect area(QPoint(static_cast<int>(std::floor(logical.left() * dpr)),
                            static_cast<int>(std::floor(logical.top() * dpr))),
                     QPoint(static_cast<int>(std::ceil(logical.right() * dpr)) - 1,
                            static_cast<int>(std::ceil(logical.bottom() * dpr)) - 1));
    EXPECT_EQ(WhitePixels(shot, area), 0);
    // The top right corner where the white panel lay, on its own for a clearer message.
    const QRect corner(area.right() - static_cast<int>(40 * dpr), area.top(),
                       static_cast<int>(40 * dpr), static_cast<int>(110 * dpr));
    EXPECT_EQ(WhitePixels(shot, corner), 0) << "top right corner";

    const std::optional<QPoint> at = FindExact(shot, idle, area.topLeft());
    if (!at) {
      ADD_FAILURE() << "not shown pixel for pixel";
      continue;
    }
    const QRect shown(*at, idle.size());
    for (int x = shown.left() - 1; x <= shown.right() + 1; ++x) {
      EXPECT_EQ(shot.pixel(x, shown.top() - 1), kFrame) << "top edge at " << x;
      EXPECT_EQ(shot.pixel(x, shown.bottom() + 1), kFrame) << "bottom edge at " << x;
    }
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
      EXPECT_EQ(shot.pixel(shown.left() - 1, y), kFrame) << "left edge at " << y;
      EXPECT_EQ(shot.pixel(shown.right() + 1, y), kFrame) << "right edge at " << y;
    }
  }
}

}  // namespace
}  // namespace quellwyn::app
