// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's larger pictures. Drawing them takes longer than creating the window's
// controls, so the window draws them on other threads meanwhile.

#include <QImage>
#include <array>
#include <future>

namespace quellwyn::app {

// The pictures with text or music glyphs in them, whose first waits for the font database, and
// the loudspeakers, which need no font.
struct StartupArtwork {
  qreal dpr = 1.0;
  QImage bassClef;
  QImage trebleClef;
  std::array<QImage, 2> strips;    // left, right
  QImage idle;                     // the picture area before anything is studied
  std::array<QImage, 2> speakers;  // left, right, each on its panel's colour
};

// Safe on any thread once the application object exists (text needs its fonts).
StartupArtwork DrawStartupArtwork(qreal dpr);
// The same on threads of their own.
std::shared_future<StartupArtwork> StartDrawingStartupArtwork(qreal dpr);

}  // namespace quellwyn::app
