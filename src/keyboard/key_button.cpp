// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_button.h"

#include <QPainter>

namespace quellwyn::keyboard {

// Draws one piano key as a filled face, an optional centred picture and an outline. The setters
// store the new look and schedule a repaint. Mouse events pass through to the parent, and the
// opaque attribute obliges paintEvent to cover the whole rectangle.
KeyButton::KeyButton(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void KeyButton::setBackColor(QRgb color) {
  if (color == backColor_) return;
  backColor_ = color;
  update();
}

void KeyButton::setPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void KeyButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(backColor_));
  if (!picture_.isNull()) {
    const QSize size = picture_.deviceIndependentSize().toSize();
    p.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, picture_);
  }
  // A thin outline keeps white keys apart from their neighbours.
  p.setPen(QColor(96, 96, 96));
  // drawRect with a one-pixel pen reaches one pixel past the rectangle's size, so the outline is
  // pulled in to stay visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace quellwyn::keyboard
