// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/canvas.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace quellwyn::artwork {

QImage PaintImage(QSize size, qreal dpr, const QColor& fill,
                  const std::function<void(QPainter&)>& paint) {
  // The negated test also catches NaN, which dpr <= 0 would let through.
  if (!(dpr > 0)) dpr = 1.0;
  // Sizes round to whole device pixels: 25 logical pixels at 1.5 make 37.5, hence 38.
  const QSize device(static_cast<int>(std::lround(size.width() * dpr)),
                     static_cast<int>(std::lround(size.height() * dpr)));
  QImage image(device, QImage::Format_ARGB32_Premultiplied);
  // The ratio must be set before the painter opens on the image, since QPainter takes its logical
  // scaling from it.
  image.setDevicePixelRatio(dpr);
  image.fill(fill);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  paint(painter);
  painter.end();
  return image;
}

QPixmap PaintPixmap(QSize size, qreal dpr, const QColor& fill,
                    const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap = QPixmap::fromImage(PaintImage(size, dpr, fill, paint));
  pixmap.setDevicePixelRatio(dpr > 0 ? dpr : 1.0);
  return pixmap;
}

}  // namespace quellwyn::artwork
