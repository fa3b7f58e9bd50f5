// SPDX-License-Identifier: GPL-3.0-or-later
// The record and play buttons, and what the recorder and the player tell the window.
#include "app/main_form.h"
#include "keyboard/key_map.h"
#include "recording/recording_file.h"

namespace quellwyn::app {
namespace {

using keyboard::kButtonIdle;
using keyboard::kLitKey;

// Switches the window between idle, recording and playing, and keeps the two buttons in step with
// the recorder and the player. Each button starts its work or, when that is already running, ends
// it, and it disables the other button meanwhile. ResetRecorder and ReturnPlayerToIdle restore the
// idle state and are also used when a quiz starts. Only FinishRecording writes the file, which
// TogglePlayback reads back from the same path.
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
  connect(recordButton_, &QPushButton::clicked, this, &MainForm::ToggleRecording);
  connect(playButton_, &QPushButton::clicked, this, &MainForm::TogglePlayback);
}

void MainForm::ToggleRecording() {
  accompaniment_.Stop();
  StopQuiz();
  pictureArea_->setFocus(Qt::OtherFocusReason);
  // The same button ends a take, so the recorder's own state decides, not the caption.
  if (recorder_->isRecording()) {
    FinishRecording();
    return;
  }
  recordButton_->setText(StopCaption());
  recordButton_->setBackColor(kLitKey);
  playButton_->setEnabled(false);
  quiz_->ClearAnswer();
  recorder_->start();
  rhythmStartButton_->setEnabled(false);
  rhythmStopButton_->setEnabled(false);
}

// Stops the recorder and restores the buttons but saves nothing, so StartQuiz can use it to break
// off a take.
void MainForm::ResetRecorder() {
  recordButton_->setText(RecordCaption());
  recordButton_->setBackColor(kButtonIdle);
  playButton_->setEnabled(true);
  recorder_->stop();
  keys_->paint(keyboard::KeyToNote(state_.lastKeyCode), keyboard::kWhiteKey);
  quiz_->ClearAnswer();
  rhythmStartButton_->setEnabled(true);
  rhythmStopButton_->setEnabled(true);
}

void MainForm::FinishRecording() {
  // The recorder must be stopped before finish() hands over the take. The buttons are idle again
  // by the time an error message may wait for an answer.
  ResetRecorder();
  const recording::SaveResult saved = recording::SaveRecording(
      recording::RecordingFilePath(state_.dataFolder), recorder_->finish());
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

void MainForm::TogglePlayback() {
  StopQuiz();
  pictureArea_->setFocus(Qt::OtherFocusReason);
  if (player_->isPlaying()) {
    ReturnPlayerToIdle();
    return;
  }
  playButton_->setText(StopCaption());
  playButton_->setBackColor(kLitKey);
  recordButton_->setEnabled(false);
  // The buttons already show playing at this point, so a failure has to go through
  // ReturnPlayerToIdle, which also enables the record button again.
  if (!player_->playFile(recording::RecordingFilePath(state_.dataFolder))) {
    deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("提示"),
                          QStringLiteral("没有音乐数据可以播放，请先录音！"));
    ReturnPlayerToIdle();
  }
}

void MainForm::ReturnPlayerToIdle() {
  playButton_->setText(PlayCaption());
  playButton_->setBackColor(kButtonIdle);
  recordButton_->setEnabled(true);
  player_->stop();
  quiz_->ClearAnswer();
  // Gives the player's last key its earlier colour. A caller that wants another colour sets
  // colorUnderPlayerKey first, as StartQuiz does with white.
  keys_->paint(state_.playerKey, state_.colorUnderPlayerKey);
}

void MainForm::PlayerFinished() {
  // The last note keeps sounding; its key goes back to what it was.
  ReturnPlayerToIdle();
}

// The old key is painted back before the new key's colour is read. If the same white key comes
// twice, it is white again when read; read earlier, it would give the lit colour, and the key
// would stay lit for good.
void MainForm::PlayerNoteDue(int note, const QString& /*noteText*/) {
  StopNote(state_.playerKey);
  keys_->paint(state_.playerKey, state_.colorUnderPlayerKey);
  if (const auto color = keys_->color(note)) state_.colorUnderPlayerKey = *color;
  notePath_->Strike({NoteSource::kPlayer, note, state_.velocity, NowNs()});
  // Set last, because the steps above still need the previous key.
  state_.playerKey = note;
}

}  // namespace quellwyn::app
