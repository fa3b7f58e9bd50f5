// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>

namespace quellwyn::study {

// The picture shown whenever no staff picture is due (the hidden holder P): the program's name,
// the word 五线谱 and the version over a staff of coloured notes. 250 x 250 logical pixels.
QImage IdlePictureImage(qreal dpr = 1.0);
QPixmap IdlePicture(qreal dpr = 1.0);

}  // namespace quellwyn::study
