// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/piano_keyboard.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "keyboard/key_button.h"
#include "keyboard/key_hit_test.h"

namespace quellwyn::keyboard {

// Shows the 88 keys as child buttons and reports the keys played with the mouse. Mouse events go
// through the drag tracker, which finds the key with KeyAt, and the resulting arrivals go to the
// handler. KeyRect and KeyAt work in window pixels, so the panel's corner is subtracted when
// placing buttons and added back when looking up a point. Colours live in the buttons; a held key
// also remembers the colour it covered.
PianoKeyboard::PianoKeyboard(PianoKeyboardHandler& handler, QWidget* parent)
    : QWidget(parent),
      handler_(handler),
      drag_([](QPoint p) { return KeyAt(p + kPanel.topLeft()); }) {
  setObjectName(QStringLiteral("keys"));
  setGeometry(kPanel);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // White keys first, so the black keys lie in front.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kKeyCount; ++i) {
      if (IsBlackKey(i) != (pass == 1)) continue;
      auto* key = new KeyButton(this);
      key->setGeometry(KeyRect(i).translated(-kPanel.topLeft()));
      key->setBackColor(NormalKeyColor(i));
      keys_[static_cast<std::size_t>(i)] = key;
    }
  }
}

KeyButton* PianoKeyboard::keyAt(int key) const {
  if (key < 0 || key >= kKeyCount) return nullptr;
  return keys_[static_cast<std::size_t>(key)];
}

std::optional<QRgb> PianoKeyboard::color(int key) const {
  const KeyButton* button = keyAt(key);
  if (button == nullptr) return std::nullopt;
  return button->backColor();
}

bool PianoKeyboard::paint(int key, QRgb color) {
  KeyButton* button = keyAt(key);
  if (button == nullptr) return false;
  button->setBackColor(color);
  return true;
}

void PianoKeyboard::paintRange(int low, int high, QRgb color) {
  // Keys off the keyboard are skipped by paint, and a low above high paints nothing.
  for (int key = low; key <= high; ++key) paint(key, color);
}

void PianoKeyboard::restoreNormalColors(int low, int high) {
  for (int key = low; key <= high; ++key) paint(key, NormalKeyColor(key));
}

void PianoKeyboard::holdLit(int key) {
  const std::optional<QRgb> now = color(key);
  if (!now) return;
  const auto k = static_cast<std::size_t>(key);
  // Only the first hold saves the colour. Saving again on a repeated hold would store the lit red
  // as the colour underneath, and the key would stay red after its release.
  if (!held_.test(k)) {
    colorUnderHeld_[k] = *now;
    held_.set(k);
  }
  paint(key, kLitKey);
}

bool PianoKeyboard::isHeldLit(int key) const {
  return key >= 0 && key < kKeyCount && held_.test(static_cast<std::size_t>(key));
}

std::optional<QRgb> PianoKeyboard::restingColor(int key) const {
  // A held key answers with the colour it had before it was lit, even if it has been painted
  // since.
  if (isHeldLit(key)) return colorUnderHeld_[static_cast<std::size_t>(key)];
  return color(key);
}

void PianoKeyboard::releaseLit(int key) {
  if (key < 0 || key >= kKeyCount) return;
  const auto k = static_cast<std::size_t>(key);
  // Without a hold there is no saved colour to put back. A white key that was held returns to
  // white, but if it was painted green meanwhile it stays green.
  if (!held_.test(k)) return;
  held_.reset(k);
  // A key that something else has painted since (the quiz, a study range) keeps that colour.
  if (color(key) == kLitKey) paint(key, colorUnderHeld_[k]);
}

void PianoKeyboard::setLabelsShown(bool shown) {
  labelsShown_ = shown;
  for (int rank = 0; rank < kWhiteKeyCount; ++rank) {
    // Each rank in this loop has a white key, so keyAt cannot return null here. A null pixmap
    // removes the label.
    keyAt(WhiteKeyIndex(rank))->setPicture(shown ? labels_.Picture(rank) : QPixmap());
  }
}

QPixmap PianoKeyboard::label(int key) const {
  const KeyButton* button = keyAt(key);
  return button != nullptr ? button->picture() : QPixmap();
}

QRect PianoKeyboard::keyRect(int key) const {
  const KeyButton* button = keyAt(key);
  return button != nullptr ? button->geometry() : QRect();
}

void PianoKeyboard::markRange(int low, int high) {
  // Clamping keeps both ends on real keys, so paintEvent gets real button rectangles: -5 to 100
  // becomes 0 to 87.
  marked_ = std::pair(std::clamp(low, 0, kKeyCount - 1), std::clamp(high, 0, kKeyCount - 1));
  update();
}

void PianoKeyboard::clearMark() {
  marked_.reset();
  update();
}

void PianoKeyboard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The panel is marked opaque, so Qt does not clear it first; this fill also wipes out an earlier
  // mark.
  p.fillRect(rect(), QColor(128, 128, 128));
  if (!marked_) return;
  // In the grey strip below the white keys.
  const int left = keyRect(marked_->first).left();
  const int right = keyRect(marked_->second).right();
  // bottom() is the key's last row, so adding 2 leaves one grey row between the key and the mark.
  const int top = keyRect(0).bottom() + 2;
  // The bar is four rows high, cut short if needed to leave the panel's last row grey.
  p.fillRect(QRect(QPoint(left, top), QPoint(right, std::min(top + 3, height() - 2))),
             QColor(255, 160, 0));
}

// A left press on a key plays it; with the button held, each key the pointer comes onto plays
// once per arrival, as dragging a key button over the others did.
void PianoKeyboard::mousePressEvent(QMouseEvent* event) {
  const int key = drag_.Press(event->button(), event->position().toPoint());
  if (key >= 0) handler_.KeyboardKeyPressed(key);
}

void PianoKeyboard::mouseMoveEvent(QMouseEvent* event) {
  // A move event carries the held buttons in buttons(), which lets the tracker end a drag whose
  // release never arrived.
  const int key = drag_.Move(event->position().toPoint(), event->buttons());
  if (key >= 0) handler_.KeyboardKeyPressed(key);
}

void PianoKeyboard::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release(event->button());
}

}  // namespace quellwyn::keyboard
