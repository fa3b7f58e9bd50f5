// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "artwork/staff_engraver.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

namespace quellwyn::artwork {

inline constexpr QSize kStudyClefSize(33, 69);

// The pictures of the two hand-study check boxes: a small white card with a piece of staff and
// the bass or treble clef.
QImage StudyClefImage(Clef clef, qreal dpr = 1.0);
QPixmap StudyClefPicture(Clef clef, qreal dpr = 1.0);

}  // namespace quellwyn::artwork
