// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

namespace quellwyn::artwork {

// Icons of the accompaniment buttons, drawn at whatever size the button asks for.
// Index 0 is the "down" button (减速, 减音量), index 1 the "up" button (加速, 加音量).
QIcon TempoIcon(int index);   // a metronome with a minus or plus badge
QIcon VolumeIcon(int index);  // a loudspeaker with fewer or more sound waves and a badge

// The same drawings as images of size x size logical pixels.
QImage TempoIconImage(int index, int size, qreal dpr = 1.0);
QImage VolumeIconImage(int index, int size, qreal dpr = 1.0);

}  // namespace quellwyn::artwork
