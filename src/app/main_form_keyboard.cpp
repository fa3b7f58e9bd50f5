// SPDX-License-Identifier: GPL-3.0-or-later
// Playing the keyboard: key presses on the picture area, mouse drags over the keys, silence
// over the decorative pictures, the numbered-notation labels and the two staff ranges.
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/main_form.h"
#include "keyboard/key_geometry.h"
#include "keyboard/key_map.h"
#include "keyboard/virtual_key.h"
#include "study/hand_study.h"
#include "study/staff_picture.h"
#include "study/staff_range.h"

namespace quellwyn::app {

using keyboard::KeyToNote;
using keyboard::kLitKey;
using keyboard::kWhiteKey;

void MainForm::connectKeyboardHandlers() {
  connect(PicShow, &PictureBox::keyDown, this, [this](QKeyEvent* event) {
    PicShow_KeyDown(keyboard::VirtualKeyFromEvent(*event), static_cast<int>(event->modifiers()));
  });
  connect(Check1, &QPushButton::clicked, this, &MainForm::Check1_Click);
  for (QLabel* picture : Image1) picture->installEventFilter(this);
  for (QLabel* strip : Image2) strip->installEventFilter(this);
  for (GraphicButton* button : GN) {
    button->setFocusPolicy(Qt::ClickFocus);
    button->installEventFilter(this);
  }
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 2; ++i) {
    if (watched == Image1[static_cast<std::size_t>(i)]) {
      if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        Image1_MouseDown(i, mouse->button(), mouse->globalPosition().toPoint());
        return true;
      }
      if (event->type() == QEvent::MouseMove) Image1_MouseMove();
    }
    if (watched == Image2[static_cast<std::size_t>(i)] && event->type() == QEvent::MouseMove) {
      Image2_MouseMove();
    }
  }
  if (event->type() == QEvent::FocusIn) {
    for (int i = 0; i < static_cast<int>(GN.size()); ++i) {
      if (watched == GN[static_cast<std::size_t>(i)]) GN_GotFocus(i);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainForm::PicShow_KeyDown(int keyCode, int /*shift*/) {
  const int n = KeyToNote(keyCode);
  const int p = KeyToNote(state_.LastKeyCode);
  // Any fault below (in practice: a key without a note) ends here. This is the mute key.
  auto errorPath = [this] {
    state_.LastKeyCode = keyboard::kReservedKeyCode;
    StudyText.clear();
  };
  if (!keys->paint(p, kWhiteKey)) return errorPath();
  StopNote(p);
  StopNote(state_.MouseNote);
  StopNote(state_.PlayKey);
  recorder_->holdClock();
  StartNote(n);
  if (!keys->paint(n, kLitKey)) return errorPath();
  state_.LastKeyCode = static_cast<std::int16_t>(keyCode);
  StudyText = QString::number(n);
  if (recorder_->isRecording()) recorder_->addNote(StudyText);
}

void MainForm::KeyboardKeyPressed(int index) {
  if (index < 0 || index >= kKeyCount) return;
  StopNote(state_.MouseNote);
  recorder_->holdClock();
  StartNote(index);
  state_.MouseNote = index;
  StudyText = QString::number(index);
  if (recorder_->isRecording()) {
    recorder_->addNote(StudyText);
    return;
  }
  ShowHandStudyPicture(index);
}

void MainForm::ShowHandStudyPicture(int index) {
  // Hand study shows the staff picture of each key played with the mouse.
  const study::PictureStep step = study::HandStudyPictureStep(handStudy_, index);
  if (step.kind == study::PictureStep::Kind::kIdle) ShowPicture(P);
  if (step.kind == study::PictureStep::Kind::kStaff)
    ShowPicture(StaffPictureOf(static_cast<int>(step.clef), step.index));
}

void MainForm::ShowPicture(const QPixmap& picture) {
  PicShow->setPicture(picture);
}

QPixmap MainForm::StaffPictureOf(int clef, int index) {
  if (index < 0 || index >= kKeyCount) return P;
  const auto kind = static_cast<study::Clef>(clef);
  auto& cache = kind == study::Clef::kBass ? bassPictures_ : treblePictures_;
  QPixmap& picture = cache[static_cast<std::size_t>(index)];
  if (picture.isNull()) picture = study::StaffPicture(kind, index, devicePixelRatioF());
  return picture.isNull() ? P : picture;
}

void MainForm::Image1_MouseDown(int /*index*/, Qt::MouseButton button, QPoint position) {
  if (button == Qt::RightButton) MidiDevice->popup(position);
}

void MainForm::Image1_MouseMove() {
  StopNote(state_.MouseNote);
  StopNote(KeyToNote(state_.LastKeyCode));
  StopNote(state_.PlayKey);
}

void MainForm::Image2_MouseMove() {
  Image1_MouseMove();
}

void MainForm::GN_GotFocus(int /*index*/) {
  PicShow->setFocus(Qt::OtherFocusReason);
}

void MainForm::Check1_Click() {
  PicShow->setFocus(Qt::OtherFocusReason);
  if (Check1->isChecked()) {
    低音();
    高音();
    keys->setLabelsShown(true);
  } else {
    JPic->hide();
    keys->setLabelsShown(false);
  }
}

namespace {

// Gives a staff's range of keys its plain colours back, clears its study box (running the
// box's own handling when it was on) and makes the first instrument current again.
template <typename ClearStudy>
void RestoreRange(MainForm& form, int low, int high, GraphicButton* studyBox,
                  ClearStudy clearStudy) {
  form.keys->restoreNormalColors(low, high);
  if (studyBox->isChecked()) {
    studyBox->setChecked(false);
    clearStudy();
  }
  form.ComSounds->setCurrentIndex(0);
  form.ComSounds_Click();
}

}  // namespace

void MainForm::低音() {
  RestoreRange(*this, study::kBassLowKey, study::kBassHighKey, StudyLow,
               [this] { StudyLow_Click(); });
}

void MainForm::高音() {
  RestoreRange(*this, study::kTrebleLowKey, study::kTrebleHighKey, StudyHigh,
               [this] { StudyHigh_Click(); });
}

}  // namespace quellwyn::app
