// SPDX-License-Identifier: GPL-3.0-or-later
// The record and play buttons, the recorder's and the player's millisecond ticks.
#include "app/main_form.h"
#include "keyboard/key_map.h"
#include "recording/performance_text.h"
#include "recording/play_step.h"
#include "recording/recording_file.h"
#include "recording/text_scrambler.h"

namespace quellwyn::app {
namespace {

using keyboard::kButtonIdle;
using keyboard::kLitKey;

constexpr int kIdleLimit = 30000;  // ticks without a note before the recorder gives up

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
  state_.RecordClicks += 1;
  if (state_.RecordClicks == 1) {
    Command5->setText(StopCaption());
    Command5->setBackColor(kLitKey);
    Command6->setEnabled(false);
    state_.Recording = true;
    StudyText.clear();
    PlayT.clear();
    TimeT = QStringLiteral("0");
    TimerRecord->start();
    PlayX->setEnabled(false);
    StopX->setEnabled(false);
  } else if (state_.RecordClicks == 2) {
    FinishRecording();
  }
}

void MainForm::ResetRecorder() {
  Command5->setText(RecordCaption());
  Command5->setBackColor(kButtonIdle);
  Command6->setEnabled(true);
  state_.RecordClicks = 0;
  TimerRecord->stop();
  state_.Recording = false;
  keys->paint(keyboard::KeyToNote(state_.LastKeyCode), keyboard::kWhiteKey);
  StudyText.clear();
  TimeT = QStringLiteral("0");
  PlayX->setEnabled(true);
  StopX->setEnabled(true);
}

void MainForm::FinishRecording() {
  ResetRecorder();
  PlayT += recording::kEndMarker;
  const recording::SaveResult saved =
      recording::SaveRecording(recording::RecordingFilePath(state_.DataFolder), PlayT);
  if (!saved.ok) {
    // The recording stays in memory, and the file keeps the last one that was saved.
    deps_.dialogs.message(
        Dialogs::Icon::Critical, QStringLiteral("提示"),
        QStringLiteral("录音没有保存：%1\n上一次保存的录音仍然保留。").arg(saved.error));
  }
}

void MainForm::TimerRecord_Timer() {
  TimeT = QString::number(recording::TextValue(TimeT) + 1);
  // A long pause ends the take as the stop button would: what was played is kept.
  if (recording::TextValue(TimeT) > kIdleLimit) FinishRecording();
}

void MainForm::RecordNote() {
  PlayT += recording::NoteRecord(TimeT, StudyText);
  TimeT = QStringLiteral("0");
  TimerRecord->start();
}

void MainForm::Command6_Click() {
  Command1_Click();
  PicShow->setFocus(Qt::OtherFocusReason);
  state_.PlayClicks += 1;
  if (state_.PlayClicks == 1) {
    Command6->setText(StopCaption());
    Command6->setBackColor(kLitKey);
    Command5->setEnabled(false);
    const std::optional<QString> file =
        recording::LoadRecording(recording::RecordingFilePath(state_.DataFolder));
    if (!file) {
      deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("提示"),
                            QStringLiteral("没有音乐数据可以播放，请先录音！"));
      ReturnPlayerToIdle();
      return;
    }
    PlayT = recording::UnscrambleText(*file, recording::kRecordingKey);
    state_.PlayList = recording::SplitPerformance(PlayT);
    TimerPlay->start();
  } else if (state_.PlayClicks == 2) {
    ReturnPlayerToIdle();
  }
}

void MainForm::ReturnPlayerToIdle() {
  Command6->setText(PlayCaption());
  Command6->setBackColor(kButtonIdle);
  Command5->setEnabled(true);
  state_.PlayClicks = 0;
  state_.PlayPos = 0;
  PlayT.clear();
  TimeT = QStringLiteral("0");
  StudyText.clear();
  keys->paint(state_.PlayKey, state_.PlayKeyColor);
  TimerPlay->stop();
}

void MainForm::TimerPlay_Timer() {
  TimeT = QString::number(recording::TextValue(TimeT) + 1);
  const recording::PlayStep step =
      recording::PlayStepAt(state_.PlayList, state_.PlayPos, recording::TextValue(TimeT));
  switch (step.kind) {
    case recording::PlayStep::Kind::kWait:
      return;
    case recording::PlayStep::Kind::kEnd:
      // The last note keeps sounding; its key goes back to what it was.
      ReturnPlayerToIdle();
      return;
    case recording::PlayStep::Kind::kDue:
      StopNote(state_.PlayKey);
      keys->paint(state_.PlayKey, state_.PlayKeyColor);
      StartNote(step.note);
      state_.PlayKeyColor = *keys->color(step.note);
      keys->paint(step.note, kLitKey);
      state_.PlayKey = step.note;
      StudyText = step.noteText;
      state_.PlayPos += 2;
      TimeT = QStringLiteral("0");
      return;
  }
}

}  // namespace quellwyn::app
