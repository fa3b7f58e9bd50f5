// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <bitset>
#include <optional>
#include <utility>

#include "keyboard/key_colors.h"
#include "keyboard/key_drag_tracker.h"
#include "keyboard/key_geometry.h"
#include "keyboard/key_label_pictures.h"

namespace quellwyn::keyboard {

class KeyButton;

// What the keyboard tells its owner: the program decides what a key played with the mouse does.
class PianoKeyboardHandler {
 public:
  // A left press on a key, or a drag with the left button held arriving on one.
  virtual void KeyboardKeyPressed(int key) = 0;

 protected:
  ~PianoKeyboardHandler() = default;
};

// The 88 keys on their grey panel. Each key shows a colour that the program's parts set (a note
// played, a quiz verdict, a study range) and, when labels are shown, its numbered-notation label.
class PianoKeyboard final : public QWidget {
  Q_OBJECT
 public:
  // The panel's place in the window: the keys' design rectangles are in window coordinates.
  static constexpr QRect kPanel{0, 303, 885, 130};

  PianoKeyboard(PianoKeyboardHandler& handler, QWidget* parent);

  // The colour of a key; none for a number that is no key.
  std::optional<QRgb> color(int key) const;
  // False, and nothing painted, for a number that is no key.
  bool paint(int key, QRgb color);
  void paintRange(int low, int high, QRgb color);
  // Each key of the range back to plain white or black.
  void restoreNormalColors(int low, int high);

  // A key held down by a source that holds chords (a MIDI keyboard) shows lit until released;
  // then it gets back the colour it had before, unless something repainted it meanwhile.
  void holdLit(int key);
  void releaseLit(int key);
  bool isHeldLit(int key) const;
  // The colour a key has under its lighting while held, else its colour: what it goes back to.
  std::optional<QRgb> restingColor(int key) const;

  // A bar under the keys from `low` to `high`: where the computer keyboard's keys reach.
  void markRange(int low, int high);
  void clearMark();
  std::optional<std::pair<int, int>> markedRange() const { return marked_; }

  void setLabelsShown(bool shown);
  bool labelsShown() const { return labelsShown_; }
  // The label a key shows; null when it shows none.
  QPixmap label(int key) const;
  // A key's rectangle in this widget's coordinates; null for a number that is no key.
  QRect keyRect(int key) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KeyButton* keyAt(int key) const;

  PianoKeyboardHandler& handler_;
  std::array<KeyButton*, kKeyCount> keys_{};
  KeyDragTracker drag_;
  KeyLabelPictures labels_;
  bool labelsShown_ = false;
  std::optional<std::pair<int, int>> marked_;
  std::bitset<kKeyCount> held_;                   // keys lit by a held source
  std::array<QRgb, kKeyCount> colorUnderHeld_{};  // their colours before
};

}  // namespace quellwyn::keyboard
