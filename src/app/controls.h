// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "keyboard/key_colors.h"

namespace quellwyn::app {

// A caption as a screen reader should speak it: the spaces and the ○ and ◇ marks that only
// spread "录○音" or "帮 助" across a button are left out.
QString SpokenCaption(const QString& caption);

// A push button in graphical style: its background colour is a property the handlers set.
// A captioned button's accessible name is its spoken caption.
class GraphicButton final : public QPushButton {
  Q_OBJECT
 public:
  explicit GraphicButton(const QString& caption = {}, QWidget* parent = nullptr);

  // Hides QAbstractButton::setText, so that every caption the handlers set ("录○音" turning into
  // "停 止") reaches the accessible name as well.
  void setText(const QString& caption);

  QRgb backColor() const { return backColor_; }
  void setBackColor(QRgb color);
  void setTextColor(QRgb color);
  QRgb textColor() const { return textColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRgb backColor_ = keyboard::kButtonIdle;
  QRgb textColor_ = qRgb(0, 0, 0);
};

// A rounded panel of one colour behind other controls.
class ColorPanel final : public QWidget {
  Q_OBJECT
 public:
  ColorPanel(const QColor& color, int radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  int radius_;
};

// The square picture area that shows the idle or a staff picture and takes the keyboard.
class PictureBox final : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  const QPixmap& picture() const { return picture_; }
  void setPicture(const QPixmap& picture);
  void clearPicture() { setPicture({}); }

 signals:
  void keyDown(QKeyEvent* event);
  void keyUp(QKeyEvent* event);
  void focusLost();
  void clicked();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace quellwyn::app
