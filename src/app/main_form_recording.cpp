// SPDX-License-Identifier: GPL-3.0-or-later
// The record and play buttons, and what the recorder and the player tell the window.
#include "app/main_form.h"
#include "keyboard/key_map.h"
#include "recording/recording_file.h"

namespace quellwyn::app {
namespace {

using keyboard::kButtonIdle;
using keyboard::kLitKey;

QString RecordCaption() {
  return QStringLiteral("录○音");
}
QString PlayCaption() {
  return QStringLiteral("播○放");
}
QString StopCaption() {
  return QStringLiteral("停 止");
}

}  // namespace

void MainForm::connectRecordingHandlers() {
  connect(Command5, &QPushButton::clicked, this, &MainForm::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &MainForm::Command6_Click);
}

void MainForm::Command5_Click() {
  StopRhythm();
  Command1_Click();
  PicShow->setFocus(Qt::OtherFocusReason);
  if (recorder_->isRecording()) {
    FinishRecording();
    return;
  }
  Command5->setText(StopCaption());
  Command5->setBackColor(kLitKey);
  Command6->setEnabled(false);
  StudyText.clear();
  recorder_->start();
  PlayX->setEnabled(false);
  StopX->setEnabled(false);
}

void MainForm::ResetRecorder() {
  Command5->setText(RecordCaption());
  Command5->setBackColor(kButtonIdle);
  Command6->setEnabled(true);
  recorder_->stop();
  keys->paint(keyboard::KeyToNote(state_.LastKeyCode), keyboard::kWhiteKey);
  StudyText.clear();
  PlayX->setEnabled(true);
  StopX->setEnabled(true);
}

void MainForm::FinishRecording() {
  ResetRecorder();
  const recording::SaveResult saved = recording::SaveRecording(
      recording::RecordingFilePath(state_.DataFolder), recorder_->finish());
  if (!saved.ok) {
    // The recording stays in memory, and the file keeps the last one that was saved.
    deps_.dialogs.message(
        Dialogs::Icon::Critical, QStringLiteral("提示"),
        QStringLiteral("录音没有保存：%1\n上一次保存的录音仍然保留。").arg(saved.error));
  }
}

void MainForm::RecorderIdleTooLong() {
  FinishRecording();
}

void MainForm::Command6_Click() {
  Command1_Click();
  PicShow->setFocus(Qt::OtherFocusReason);
  if (player_->isPlaying()) {
    ReturnPlayerToIdle();
    return;
  }
  Command6->setText(StopCaption());
  Command6->setBackColor(kLitKey);
  Command5->setEnabled(false);
  if (!player_->playFile(recording::RecordingFilePath(state_.DataFolder))) {
    deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("提示"),
                          QStringLiteral("没有音乐数据可以播放，请先录音！"));
    ReturnPlayerToIdle();
  }
}

void MainForm::ReturnPlayerToIdle() {
  Command6->setText(PlayCaption());
  Command6->setBackColor(kButtonIdle);
  Command5->setEnabled(true);
  player_->stop();
  StudyText.clear();
  keys->paint(state_.PlayKey, state_.PlayKeyColor);
}

void MainForm::PlayerFinished() {
  // The last note keeps sounding; its key goes back to what it was.
  ReturnPlayerToIdle();
}

void MainForm::PlayerNoteDue(int note, const QString& noteText) {
  StopNote(state_.PlayKey);
  keys->paint(state_.PlayKey, state_.PlayKeyColor);
  StartNote(note);
  state_.PlayKeyColor = *keys->color(note);
  keys->paint(note, kLitKey);
  state_.PlayKey = note;
  StudyText = noteText;
}

}  // namespace quellwyn::app
