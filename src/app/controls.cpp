#include "app/controls.h"

#include <QKeyEvent>
#include <QPainter>

namespace quellwyn::app {

using keyboard::ToQColor;

KeyButton::KeyButton(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void KeyButton::setBackColor(VbColor color) {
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
  p.fillRect(rect(), ToQColor(backColor_));
  if (!picture_.isNull()) {
    const QSize size = picture_.deviceIndependentSize().toSize();
    p.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, picture_);
  }
  // A thin outline keeps white keys apart from their neighbours.
  p.setPen(QColor(96, 96, 96));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

GraphicButton::GraphicButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
  restyle();
}

void GraphicButton::setBackColor(VbColor color) {
  backColor_ = color;
  restyle();
}

void GraphicButton::setTextColor(VbColor color) {
  textColor_ = color;
  restyle();
}

void GraphicButton::restyle() {
  const QColor back = ToQColor(backColor_);
  const QColor text = ToQColor(textColor_);
  setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 3px; padding: 1px; }"
                     "QPushButton:pressed, QPushButton:checked { background-color: %4;"
                     " border: 1px solid #404040; }"
                     "QPushButton:disabled { color: #8a8a8a; }")
          .arg(back.name(), text.name(), back.darker(150).name(), back.darker(115).name()));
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

void PictureBox::mousePressEvent(QMouseEvent*) {
  setFocus(Qt::MouseFocusReason);
  emit clicked();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!picture_.isNull()) p.drawPixmap(1, 1, picture_);
  p.setPen(QColor(64, 64, 64));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace quellwyn::app
