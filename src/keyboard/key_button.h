// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QWidget>

#include "keyboard/key_colors.h"

namespace quellwyn::keyboard {

// One key: a caption-less face of one colour with, optionally, a label picture. The keyboard
// that holds it tracks the mouse, so a key takes no mouse events of its own.
class KeyButton final : public QWidget {
  Q_OBJECT
 public:
  explicit KeyButton(QWidget* parent = nullptr);

  QRgb backColor() const { return backColor_; }
  void setBackColor(QRgb color);
  const QPixmap& picture() const { return picture_; }
  void setPicture(const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRgb backColor_ = kWhiteKey;
  QPixmap picture_;
};

}  // namespace quellwyn::keyboard
