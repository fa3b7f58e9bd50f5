// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace quellwyn::app {

QString SpokenCaption(const QString& caption) {
  QString spoken = caption;
  spoken.remove(u' ').remove(u'\u3000').remove(u'\u25CB').remove(u'\u25C7');
  return spoken;
}

GraphicButton::GraphicButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
  if (!caption.isEmpty()) setAccessibleName(SpokenCaption(caption));
}

void GraphicButton::setText(const QString& caption) {
  QPushButton::setText(caption);
  setAccessibleName(SpokenCaption(caption));
}

void GraphicButton::setBackColor(QRgb color) {
  backColor_ = color;
  update();
}

void GraphicButton::setTextColor(QRgb color) {
  textColor_ = color;
  update();
}

// Drawn by hand rather than by style sheet: forty styled buttons cost the start-up tens of
// milliseconds, and the look is the program's own anyway.
void GraphicButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool down = isDown() || isChecked();
  const QColor back(backColor_);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(down ? QColor(64, 64, 64) : back.darker(150));
  p.setBrush(down ? back.darker(115) : back);
  p.drawRoundedRect(box, 3, 3);
  if (!down) {
    // A light upper edge, so the button stands out of the panel.
    p.setPen(QColor(255, 255, 255, 90));
    p.drawLine(QPointF(3, 1.5), QPointF(width() - 3, 1.5));
  }
  const QPoint shift = down ? QPoint(1, 1) : QPoint(0, 0);
  if (!icon().isNull()) {
    const QSize size = iconSize();
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2) + shift,
                       size);
    icon().paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
  if (!text().isEmpty()) {
    p.setPen(isEnabled() ? QColor(textColor_) : QColor(138, 138, 138));
    p.setFont(font());
    p.drawText(rect().translated(shift), Qt::AlignCenter, text());
  }
}

ColorPanel::ColorPanel(const QColor& color, int radius, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // A running input method would swallow the letter keys that play notes.
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void PictureBox::setPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

bool PictureBox::event(QEvent* event) {
  // Tab and Backtab are keys like any other here: they must not move the focus away.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
  emit keyDown(event);
  event->accept();
}

void PictureBox::keyReleaseEvent(QKeyEvent* event) {
  emit keyUp(event);
  event->accept();
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  emit focusLost();
}

void PictureBox::mousePressEvent(QMouseEvent*) {
  setFocus(Qt::MouseFocusReason);
  emit clicked();
}

// Painted in device pixels. At a fractional scale the box's logical edges fall between pixels:
// a logical frame lost its top edge to rounding and left white seams beside the picture, and at
// scale 2 a hairline frame left one too. Here the frame is whole pixels wide and the picture,
// drawn for this scale, is copied pixel for pixel right inside it.
void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QTransform toDevice = p.deviceTransform();
  const QRectF exact = toDevice.mapRect(QRectF(rect()));
  // The pixels whose centres lie inside the box, as the window system shows them.
  const QRect box(QPoint(qRound(exact.left()), qRound(exact.top())),
                  QPoint(qRound(exact.right()) - 1, qRound(exact.bottom()) - 1));
  p.setWorldTransform(toDevice.inverted());

  // The scale of what is painted on: the screen's, or that of an image the box is rendered into.
  const qreal dpr = toDevice.m11();
  const int edge = std::max(1, static_cast<int>(dpr));
  QRect inside = box.adjusted(edge, edge, -edge, -edge);
  QSize size;
  if (!picture_.isNull()) {
    const QSizeF logical = picture_.deviceIndependentSize();
    size = QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr));
    // Rounding leaves the picture a pixel short of the frame at some scales: the frame's right
    // and bottom edges take that pixel, rather than a white seam.
    if (inside.width() - size.width() == 1) inside.setWidth(size.width());
    if (inside.height() - size.height() == 1) inside.setHeight(size.height());
  }
  p.fillRect(box, QColor(64, 64, 64));
  p.fillRect(inside, Qt::white);
  if (!picture_.isNull()) {
    const QRect shown = QRect(inside.topLeft(), size) & inside;
    const QRectF source(0, 0, picture_.width() * qreal(shown.width()) / size.width(),
                        picture_.height() * qreal(shown.height()) / size.height());
    p.drawPixmap(QRectF(shown), picture_, source);
  }
}

}  // namespace quellwyn::app
