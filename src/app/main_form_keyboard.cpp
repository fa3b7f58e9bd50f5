// SPDX-License-Identifier: GPL-3.0-or-later
// Playing the keyboard: key presses on the picture area, mouse drags over the keys, silence
// over the decorative pictures, the numbered-notation labels and the two staff ranges.
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/main_form.h"
#include "base/piano_keys.h"
#include "keyboard/key_geometry.h"
#include "keyboard/key_map.h"
#include "keyboard/virtual_key.h"
#include "study/hand_study.h"
#include "study/staff_picture.h"
#include "study/staff_range.h"

namespace quellwyn::app {

using keyboard::KeyToNote;
using keyboard::kWhiteKey;

void MainForm::connectKeyboardHandlers() {
  connect(pictureArea_, &PictureBox::keyDown, this, [this](QKeyEvent* event) { PlayKeyDown(*event); });
  connect(pictureArea_, &PictureBox::keyUp, this, [this](QKeyEvent* event) { PlayKeyUp(*event); });
  // A key let go while the piano had no focus never reports its release: let go of all.
  connect(pictureArea_, &PictureBox::focusLost, this, &MainForm::ReleaseFullKeyboardKeys);
  connect(labelsButton_, &QPushButton::clicked, this, &MainForm::ToggleKeyLabels);
  for (QLabel* picture : speakers_) picture->installEventFilter(this);
  for (QLabel* strip : keyboardEnds_) strip->installEventFilter(this);
  for (GraphicButton* button : quizButtons_) {
    button->setFocusPolicy(Qt::ClickFocus);
    button->installEventFilter(this);
  }
}

void MainForm::PlayKeyDown(const QKeyEvent& event) {
  if (fullKeyboard_) {
    FullKeyboardKeyDown(event);
    return;
  }
  PlayComputerKey(keyboard::VirtualKeyFromEvent(event), static_cast<int>(event.modifiers()));
}

void MainForm::PlayKeyUp(const QKeyEvent& event) {
  if (fullKeyboard_) FullKeyboardKeyUp(event);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 2; ++i) {
    if (watched == speakers_[static_cast<std::size_t>(i)]) {
      // A second right click soon after the first (the menu closed from the keyboard or by a
      // screen reader in between) comes as a double click: it opens the menu all the same.
      if (event->type() == QEvent::MouseButtonPress ||
          event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        SpeakerPressed(i, mouse->button(), mouse->globalPosition().toPoint());
        return true;
      }
      if (event->type() == QEvent::MouseMove) SilenceOverSpeakers();
    }
    if (watched == keyboardEnds_[static_cast<std::size_t>(i)] &&
        event->type() == QEvent::MouseMove) {
      SilenceOverKeyboardEnds();
    }
  }
  if (event->type() == QEvent::FocusIn) {
    for (int i = 0; i < static_cast<int>(quizButtons_.size()); ++i) {
      if (watched == quizButtons_[static_cast<std::size_t>(i)]) QuizButtonFocused(i);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainForm::PlayComputerKey(int keyCode, int /*shift*/) {
  const int n = KeyToNote(keyCode);
  const int p = KeyToNote(state_.lastKeyCode);
  // Any fault below (in practice: a key without a note) ends here. This is the mute key.
  auto errorPath = [this] {
    state_.lastKeyCode = keyboard::kReservedKeyCode;
    quiz_->TakeAnswer(QString());
  };
  if (!keys_->paint(p, kWhiteKey)) return errorPath();
  // Each key ends the note before it, whoever played that.
  StopNote(p);
  StopNote(state_.mouseNote);
  StopNote(state_.playerKey);
  if (!base::IsKey(n)) {
    // The mute key stops the take's clock as any key does; no note restarts it.
    recorder_->holdClock();
    return errorPath();
  }
  notePath_->Strike({NoteSource::kComputerKeys, n, state_.velocity, NowNs()});
  state_.lastKeyCode = keyCode;
}

void MainForm::KeyboardKeyPressed(int index) {
  if (index < 0 || index >= kKeyCount) return;
  StopNote(state_.mouseNote);
  state_.mouseNote = index;
  notePath_->Strike({NoteSource::kMouse, index, state_.velocity, NowNs()});
}

void MainForm::ShowHandStudyPicture(int index) {
  // Hand study shows the staff picture of each key played with the mouse.
  const study::PictureStep step = study::HandStudyPictureStep(handStudy_, index);
  if (step.kind == study::PictureStep::Kind::kIdle) ShowPicture(idlePicture_);
  if (step.kind == study::PictureStep::Kind::kStaff)
    ShowPicture(StaffPictureOf(static_cast<int>(step.clef), step.index));
}

void MainForm::ShowPicture(const QPixmap& picture) {
  pictureArea_->setPicture(picture);
}

QPixmap MainForm::StaffPictureOf(int clef, int index) {
  if (index < 0 || index >= kKeyCount) return idlePicture_;
  const auto kind = static_cast<study::Clef>(clef);
  auto& cache = kind == study::Clef::kBass ? bassPictures_ : treblePictures_;
  QPixmap& picture = cache[static_cast<std::size_t>(index)];
  if (picture.isNull()) picture = study::StaffPicture(kind, index, devicePixelRatioF());
  return picture.isNull() ? idlePicture_ : picture;
}

void MainForm::SpeakerPressed(int /*index*/, Qt::MouseButton button, QPoint position) {
  if (button == Qt::RightButton) deviceMenu_->popup(position);
}

void MainForm::SilenceOverSpeakers() {
  StopNote(state_.mouseNote);
  StopNote(KeyToNote(state_.lastKeyCode));
  StopNote(state_.playerKey);
}

void MainForm::SilenceOverKeyboardEnds() {
  SilenceOverSpeakers();
}

void MainForm::QuizButtonFocused(int /*index*/) {
  pictureArea_->setFocus(Qt::OtherFocusReason);
}

void MainForm::ToggleKeyLabels() {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  if (labelsButton_->isChecked()) {
    ResetBassRange();
    ResetTrebleRange();
    keys_->setLabelsShown(true);
  } else {
    labelPanel_->hide();
    keys_->setLabelsShown(false);
  }
}

void MainForm::ResetBassRange() {
  ResetRange(study::HandStudy::kBass);
}

void MainForm::ResetTrebleRange() {
  ResetRange(study::HandStudy::kTreble);
}

// Gives a staff's range of keys its plain colours back, clears its study box (running the
// box's own handling when it was on) and makes the first instrument current again.
void MainForm::ResetRange(study::HandStudy staff) {
  const bool bass = staff == study::HandStudy::kBass;
  if (bass) {
    keys_->restoreNormalColors(study::kBassLowKey, study::kBassHighKey);
  } else {
    keys_->restoreNormalColors(study::kTrebleLowKey, study::kTrebleHighKey);
  }
  GraphicButton* studyButton = bass ? bassStudyButton_ : trebleStudyButton_;
  if (studyButton->isChecked()) {
    studyButton->setChecked(false);
    bass ? ToggleBassStudy() : ToggleTrebleStudy();
  }
  instrumentList_->setCurrentIndex(0);
  ApplyInstrument();
}

}  // namespace quellwyn::app
