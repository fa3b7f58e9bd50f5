// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's larger pictures. Drawing them takes longer than creating the window's
// controls, so the window draws them on another thread meanwhile.

#include <QImage>
#include <array>
#include <future>

namespace quellwyn::app {

// The pictures with text or music glyphs in them; the first of these waits for the font
// database, which is why they are the ones drawn on another thread.
struct StartupArtwork {
  qreal dpr = 1.0;
  QImage bassClef;
  QImage trebleClef;
  std::array<QImage, 2> strips;  // left, right
  QImage idle;                   // the picture area before anything is studied
};

// Safe on any thread once the application object exists (text needs its fonts).
StartupArtwork DrawStartupArtwork(qreal dpr);
// The same on a thread of its own.
std::shared_future<StartupArtwork> StartDrawingStartupArtwork(qreal dpr);

}  // namespace quellwyn::app
