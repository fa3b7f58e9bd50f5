// SPDX-License-Identifier: GPL-3.0-or-later
// The About box and the Help window.
#include "app/help_picture.h"
#include "app/help_window.h"
#include "app/main_form.h"
#include "keyboard/key_map.h"

namespace quellwyn::app {
namespace {

// Answers the About and Help buttons and measures the window for the Help picture. Both click
// handlers put the focus back on the picture area, whose key events play the notes. HelpParts
// gathers each control's rectangle in window coordinates through InWindow, so the controls must
// exist before it is called.
QString AboutText() {
  const QString line1 = QStringLiteral("Quellwyn 电子琴 V 3.2  —  Quellwyn 开发组");
  const QString line2 = QStringLiteral("      编译平台：Windows XP     编写语言：") +
                        QStringLiteral("C++") + QStringLiteral("     音效渲染：DirectX 7.0");
  // One empty line between the two.
  return line1 + QStringLiteral("\n\n") + line2;
}

// The window must be an ancestor of the control, as mapTo requires. A control at (10, 5) in a
// panel at (100, 40) yields (110, 45).
QRect InWindow(const QWidget& window, const QWidget* control) {
  return {control->mapTo(&window, QPoint(0, 0)), control->size()};
}

}  // namespace

MainWindowParts MainForm::HelpParts() const {
  auto at = [this](const QWidget* control) { return InWindow(*this, control); };
  MainWindowParts parts;
  parts.pictureArea = at(pictureArea_);
  parts.studyLow = at(bassStudyButton_);
  parts.studyHigh = at(trebleStudyButton_);
  parts.labelsButton = at(labelsButton_);
  parts.powerButton = at(powerButton_);
  parts.stopQuizButton = at(stopQuizButton_);
  parts.rhythmStart = at(rhythmStartButton_);
  parts.rhythmList = at(rhythmList_);
  parts.rhythmStop = at(rhythmStopButton_);
  parts.bandList = at(bandList_);
  parts.record = at(recordButton_);
  parts.play = at(playButton_);
  for (std::size_t i = 0; i < 2; ++i) {
    parts.speakers[i] = at(speakers_[i]);
    parts.tempo[i] = at(tempoButtons_[i]);
    parts.volume[i] = at(volumeButtons_[i]);
  }
  // The bound comes from the parts' array, which must not outgrow the six quiz buttons.
  for (std::size_t i = 0; i < parts.studySets.size(); ++i) parts.studySets[i] = at(quizButtons_[i]);
  for (std::size_t i = 0; i < parts.letterKeys.size(); ++i) {
    const int note = keyboard::KeyToNote(PlayingLetters()[i].keyCode);
    // The key's rectangle is relative to the keyboard widget, so the widget's own corner is added:
    // (50, 0) on a keyboard at (20, 300) becomes (70, 300).
    parts.letterKeys[i] = keys_->keyRect(note).translated(at(keys_).topLeft());
  }
  return parts;
}

void MainForm::connectAboutHelpHandlers() {
  connect(aboutButton_, &QPushButton::clicked, this, &MainForm::ShowAbout);
  connect(helpButton_, &QPushButton::clicked, this, &MainForm::ShowHelp);
}

void MainForm::ShowAbout() {
  deps_.dialogs.message(Dialogs::Icon::Information, QStringLiteral("关 于"), AboutText());
  pictureArea_->setFocus();
}

void MainForm::ShowHelp() {
  pictureArea_->setFocus();
  // One Help window for the whole run; it draws its picture afresh each time it is shown.
  if (helpWindow_ == nullptr) helpWindow_ = new HelpWindow(*this);
  // By default this blocks until the window closes, so the step after it runs only then.
  deps_.execModal(*helpWindow_);
  // Back to playing without a click on the piano area.
  Activate();
}

}  // namespace quellwyn::app
