// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

namespace quellwyn::app {

class MainForm;

// The Help window: a picture that explains the main window, drawn afresh from the live window
// each time it is shown so it always matches the controls as they are. It has no behaviour of
// its own; its close box returns to the main window.
class HelpWindow final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 890;
  static constexpr int kClientHeight = 512;

  explicit HelpWindow(MainForm& form);

  // Draws the picture from the main window as it looks now; showing the window does this.
  void Load();
  const QImage& picture() const { return picture_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  MainForm& form_;
  QImage picture_;
  // The caption over the space bar's place in the picture.
  QLabel* spaceCaption_ = nullptr;
};

}  // namespace quellwyn::app
