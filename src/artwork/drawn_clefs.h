// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainterPath>

namespace quellwyn::artwork {

// Clefs drawn with curves, for machines without the music font. They follow the font's
// placement: origin on the bottom staff line, y growing downwards, `staffSpace` the distance
// between two lines; the treble clef curls round the second line, the bass clef's head and dots
// sit on the fourth.
QPainterPath DrawnTrebleClef(qreal staffSpace);
QPainterPath DrawnBassClef(qreal staffSpace);

}  // namespace quellwyn::artwork
