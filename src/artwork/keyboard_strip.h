// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

namespace quellwyn::artwork {

inline constexpr QSize kKeyboardStripSize(257, 41);

enum class StripSide { kLeft, kRight };

// The strips above the two ends of the keyboard: black piano lacquer with a gold inlay and the
// red felt that runs along the keys. The left strip carries the program's name, the right one a
// small gold staff with rising notes.
QImage KeyboardStripImage(StripSide side, qreal dpr = 1.0);
QPixmap KeyboardStrip(StripSide side, qreal dpr = 1.0);

}  // namespace quellwyn::artwork
