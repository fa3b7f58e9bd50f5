// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <functional>

class QImage;
class QPainter;

namespace quellwyn::artwork {

// Paints into an image of logical size `size` at device pixel ratio `dpr`. The painter arrives
// antialiased and scaled to logical coordinates; `fill` is the background (transparent allowed).
QImage PaintImage(QSize size, qreal dpr, const QColor& fill,
                  const std::function<void(QPainter&)>& paint);

// The same, as a pixmap for widgets; needs a QGuiApplication.
QPixmap PaintPixmap(QSize size, qreal dpr, const QColor& fill,
                    const std::function<void(QPainter&)>& paint);

}  // namespace quellwyn::artwork
