// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>
#include <QImage>

namespace quellwyn::artwork {

// Mouse pointers, 32 x 32 logical pixels with the hot spot at the arrow tip (1, 1).
// The picture area of the main window: an arrow with a small keyboard badge, telling the user
// that a click there wakes up the computer keyboard for playing.
QCursor PicShowCursor(qreal dpr = 1.0);
// The staff picture of the verdict window: an arrow with a sounding-note badge, because a click
// there plays the right note.
QCursor VerdictPictureCursor(qreal dpr = 1.0);

// The pointer pictures themselves.
QImage PicShowCursorImage(qreal dpr = 1.0);
QImage VerdictPictureCursorImage(qreal dpr = 1.0);

inline constexpr int kCursorSize = 32;
inline constexpr int kCursorHotSpot = 1;

}  // namespace quellwyn::artwork
