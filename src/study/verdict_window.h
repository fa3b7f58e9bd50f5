// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "study/note_player.h"

#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;

namespace quellwyn::study {

class ClickablePicture;

// The quiz's verdict window: the question's staff picture, the verdict, and a button that closes
// it. A click on the picture plays the expected note; closing stops it. Laid out in twips at
// 15 twips per pixel like the main window.
class VerdictWindow : public QDialog {
  Q_OBJECT

 public:
  explicit VerdictWindow(NotePlayer& player, QWidget* parent = nullptr);

  // The window's load, run before each showing: place it 380 twips above the main window's
  // frame and centred on it, show the picture of the picture box and the verdict, and take the
  // expected note, written as decimal text.
  void Load(const QPixmap& picture, const QString& verdict, const QString& expectedNote,
            const QRect& mainWindowFrame);

  int ExpectedNote() const { return expected_; }

  // Event handlers, public so the window can be driven without a mouse.
  void PlayExpectedNote();
  void CloseAndStopNote();

  // Closing by the title bar or Escape also stops the note, so no note is left sounding.
  void reject() override;

 private:
  NotePlayer& player_;
  ClickablePicture* picture_;
  QWidget* frame_;
  QLabel* verdictLabel_;
  QLabel* decorations_[2];
  QPushButton* closeButton_;
  int expected_ = -1;
  bool stopped_ = true;
};

}  // namespace quellwyn::study
