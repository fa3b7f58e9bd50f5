// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QRectF>
#include <functional>

class QPainter;

namespace quellwyn::artwork {

// Paints an icon into `box` (logical coordinates); called for every size and scale asked for.
using IconPainter = std::function<void(QPainter&, const QRectF& box)>;

// An icon drawn by code at whatever size and device pixel ratio it is shown, so it never
// scales a bitmap. The disabled mode is a faded grey version of the same drawing.
QIcon PaintedIcon(IconPainter painter);

}  // namespace quellwyn::artwork
