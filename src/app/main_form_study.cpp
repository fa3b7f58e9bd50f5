// SPDX-License-Identifier: GPL-3.0-or-later
// The staff-reading quiz and the hand study.
#include "app/main_form.h"
#include "keyboard/key_map.h"
#include "study/numeric_text.h"
#include "study/question_sets.h"
#include "study/staff_range.h"
#include "study/study_quiz.h"
#include "study/verdict_window.h"

namespace quellwyn::app {
namespace {

using keyboard::kWhiteKey;

constexpr VbColor kRunningSetText = keyboard::Rgb(255, 0, 0);
constexpr VbColor kOtherSetText = keyboard::Rgb(0, 0, 0);

}  // namespace

void MainForm::connectStudyHandlers() {
  for (int i = 0; i < static_cast<int>(GN.size()); ++i) {
    connect(GN[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { GN_Click(i); });
  }
  connect(Command1, &QPushButton::clicked, this, &MainForm::Command1_Click);
  connect(StudyLow, &QPushButton::clicked, this, &MainForm::StudyLow_Click);
  connect(StudyHigh, &QPushButton::clicked, this, &MainForm::StudyHigh_Click);
}

void MainForm::GN_Click(int index) {
  if (index < 0 || index >= study::kSetCount) return;
  PicShow->setFocus(Qt::OtherFocusReason);
  PicShow->clearPicture();
  高音();
  低音();

  // The recorder and the player go back to idle without saving; the keys they lit turn white.
  state_.PlayKeyColor = kWhiteKey;
  ReturnPlayerToIdle();
  ResetRecorder();

  for (GraphicButton* button : GN) button->setTextColor(kOtherSetText);
  for (std::size_t i = 0; i < GN.size(); ++i) GN[i]->setChecked(static_cast<int>(i) == index);
  GN[static_cast<std::size_t>(index)]->setTextColor(kRunningSetText);

  state_.StudyCounter = 0;
  TimerCount->stop();
  TimerStudy->stop();

  state_.StudyListText = study::FixedList(index);
  state_.StudyQuestions = study::BuildQuestions(index);
  state_.StudyMode = index;
  TimerCount->start();
}

void MainForm::TimerCount_Timer() {
  const int mode = state_.StudyMode;
  if (state_.StudyCounter >= study::RunLength(mode) ||
      state_.StudyCounter >= state_.StudyQuestions.size()) {
    TimerCount->stop();
    TimerStudy->stop();
    ShowPicture(P);
    GN[static_cast<std::size_t>(mode)]->setChecked(false);
    GN[static_cast<std::size_t>(mode)]->setTextColor(kOtherSetText);
    return;
  }
  StudyText = study::WaitingAnswer();
  ShowQuestion(state_.StudyQuestions[state_.StudyCounter]);
  TimerCount->stop();
  TimerStudy->start();
}

void MainForm::ShowQuestion(const QString& item) {
  const study::StaffPictureRef picture = study::PictureOfItem(state_.StudyMode, item);
  ShowPicture(StaffPictureOf(static_cast<int>(picture.clef), picture.index));
}

void MainForm::TimerStudy_Timer() {
  // The verdict window's own event loop keeps this timer ticking: judge each answer once.
  if (judging_ || StudyText == study::WaitingAnswer()) return;
  if (state_.StudyCounter >= state_.StudyQuestions.size()) return;
  judging_ = true;
  const study::Judgement verdict =
      study::Judge(state_.StudyQuestions[state_.StudyCounter], StudyText);
  state_.StudyKeyColor = keys->color(verdict.markedKey).value_or(kWhiteKey);
  keys->paint(verdict.markedKey, verdict.markColor);
  Tag = QString::number(verdict.expected);
  state_.StudyVerdict = verdict.verdict;

  study::VerdictWindow window(*this, this);
  Msg = &window;
  window.Load(PicShow->picture(), state_.StudyVerdict, Tag, frameGeometry());
  deps_.execModal(window);
  Msg = nullptr;
  Form_Activate();

  // The answer box is read again: a right answer's key is the one it names now.
  const int restored = verdict.right ? study::NumericValue(StudyText) : verdict.expected;
  keys->paint(restored, state_.StudyKeyColor);
  state_.StudyCounter += 1;
  TimerStudy->stop();
  TimerCount->start();
  judging_ = false;
}

void MainForm::Command1_Click() {
  PicShow->setFocus(Qt::OtherFocusReason);
  ShowPicture(P);
  for (GraphicButton* button : GN) {
    button->setChecked(false);
    button->setTextColor(kOtherSetText);
  }
  TimerStudy->stop();
  TimerCount->stop();
}

void MainForm::StudyLow_Click() {
  ToggleHandStudy(study::HandStudy::kBass, StudyLow->isChecked());
}

void MainForm::StudyHigh_Click() {
  ToggleHandStudy(study::HandStudy::kTreble, StudyHigh->isChecked());
}

void MainForm::ToggleHandStudy(study::HandStudy hand, bool on) {
  Command1_Click();
  handStudy_ = study::HandStudy::kOff;
  const bool bass = hand == study::HandStudy::kBass;
  if (!on) {
    bass ? 低音() : 高音();
    return;
  }
  // The labels and the other hand's study make way.
  if (Check1->isChecked()) {
    Check1->setChecked(false);
    Check1_Click();
  }
  bass ? 高音() : 低音();
  if (bass) {
    keys->paintRange(study::kBassLowKey, study::kBassHighKey, keyboard::kHandStudy);
  } else {
    keys->paintRange(study::kTrebleLowKey, study::kTrebleHighKey, keyboard::kHandStudy);
  }
  handStudy_ = hand;
}

}  // namespace quellwyn::app
