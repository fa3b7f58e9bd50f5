// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/painted_icon.h"

#include "artwork/canvas.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace quellwyn::artwork {

namespace {

QImage Greyed(QImage image) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(row[x]);
      const int lifted = 128 + g / 2;  // flatter contrast reads as "not available"
      row[x] = qRgba(lifted, lifted, lifted, qAlpha(row[x]) * 2 / 3);
    }
  }
  return image;
}

class Engine : public QIconEngine {
 public:
  explicit Engine(IconPainter painter) : painter_(std::move(painter)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    if (mode == QIcon::Disabled) {
      const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
      painter->drawImage(rect, Render(rect.size(), dpr, mode));
      return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter_(*painter, QRectF(rect));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // `size` arrives in device pixels already; the drawing happens at its logical size.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    if (!(scale > 0)) scale = 1.0;
    const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
    QPixmap pixmap = QPixmap::fromImage(Render(logical, scale, mode));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new Engine(painter_); }
  QString key() const override { return QStringLiteral("quellwyn-painted"); }

 private:
  QImage Render(QSize size, qreal scale, QIcon::Mode mode) const {
    QImage image = PaintImage(size, scale, Qt::transparent, [&](QPainter& p) {
      painter_(p, QRectF(QPointF(0, 0), QSizeF(size)));
    });
    return mode == QIcon::Disabled ? Greyed(image) : image;
  }

  IconPainter painter_;
};

}  // namespace

QIcon PaintedIcon(IconPainter painter) {
  return QIcon(new Engine(std::move(painter)));
}

}  // namespace quellwyn::artwork
