// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "study/staff_range.h"

#include <QImage>
#include <QPixmap>

namespace quellwyn::study {

// Logical size of every staff picture and of the idle picture.
inline constexpr int kPictureSize = 250;

// The staff picture of a key: clef, five lines, the note head with its ledger lines and, on a
// black key, a sharp. Drawn at the given device pixel ratio; a null image for a key outside the
// clef's range (HasStaffPicture).
QImage StaffPictureImage(Clef clef, int index, qreal dpr = 1.0);

// The same as a pixmap for the picture boxes; needs a QGuiApplication.
QPixmap StaffPicture(Clef clef, int index, qreal dpr = 1.0);

}  // namespace quellwyn::study
