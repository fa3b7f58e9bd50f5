// SPDX-License-Identifier: GPL-3.0-or-later
// The staff-reading quiz and the hand study.
#include <chrono>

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

constexpr QRgb kRunningSetText = qRgb(255, 0, 0);
constexpr QRgb kOtherSetText = qRgb(0, 0, 0);

}  // namespace

void MainForm::connectStudyHandlers() {
  for (int i = 0; i < static_cast<int>(quizButtons_.size()); ++i) {
    connect(quizButtons_[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { StartQuiz(i); });
  }
  connect(stopQuizButton_, &QPushButton::clicked, this, &MainForm::StopQuiz);
  connect(bassStudyButton_, &QPushButton::clicked, this, &MainForm::ToggleBassStudy);
  connect(trebleStudyButton_, &QPushButton::clicked, this, &MainForm::ToggleTrebleStudy);
}

void MainForm::StartQuiz(int index) {
  if (index < 0 || index >= study::kSetCount) return;
  pictureArea_->setFocus(Qt::OtherFocusReason);
  pictureArea_->clearPicture();
  ResetTrebleRange();
  ResetBassRange();

  // The recorder and the player go back to idle without saving; the keys they lit turn white.
  state_.colorUnderPlayerKey = kWhiteKey;
  ReturnPlayerToIdle();
  ResetRecorder();

  for (GraphicButton* button : quizButtons_) button->setTextColor(kOtherSetText);
  for (std::size_t i = 0; i < quizButtons_.size(); ++i)
    quizButtons_[i]->setChecked(static_cast<int>(i) == index);
  quizButtons_[static_cast<std::size_t>(index)]->setTextColor(kRunningSetText);

  state_.questionIndex = 0;
  questionTimer_->stop();
  answerTimer_->stop();

  state_.questions = QuestionsOfRun(index);
  state_.quizSet = index;
  questionTimer_->start();
}

void MainForm::AskNextQuestion() {
  const int mode = state_.quizSet;
  if (state_.questionIndex >= study::RunLength(mode) ||
      state_.questionIndex >= state_.questions.size()) {
    questionTimer_->stop();
    answerTimer_->stop();
    ShowPicture(idlePicture_);
    quizButtons_[static_cast<std::size_t>(mode)]->setChecked(false);
    quizButtons_[static_cast<std::size_t>(mode)]->setTextColor(kOtherSetText);
    return;
  }
  answerText_ = study::WaitingAnswer();
  ShowQuestion(state_.questions[state_.questionIndex]);
  questionShownMs_ = NowMs();
  questionTimer_->stop();
  answerTimer_->start();
}

void MainForm::ShowQuestion(const QString& item) {
  const study::StaffPictureRef picture = study::PictureOfItem(state_.quizSet, item);
  ShowPicture(StaffPictureOf(static_cast<int>(picture.clef), picture.index));
}

void MainForm::JudgeAnswer() {
  // The verdict window's own event loop keeps this timer ticking: judge each answer once.
  if (judging_ || answerText_ == study::WaitingAnswer()) return;
  if (state_.questionIndex >= state_.questions.size()) return;
  judging_ = true;
  const study::Judgement verdict =
      study::Judge(state_.questions[state_.questionIndex], answerText_);
  // A key held through the verdict is lit, and lit is not what it goes back to.
  state_.colorUnderVerdictKey = keys_->restingColor(verdict.markedKey).value_or(kWhiteKey);
  keys_->paint(verdict.markedKey, verdict.markColor);
  expectedAnswer_ = QString::number(verdict.expected);
  state_.verdict = verdict.verdict;
  RecordAnswer(verdict);

  study::VerdictWindow window(*this, this);
  verdictWindow_ = &window;
  window.Load(pictureArea_->picture(), state_.verdict, expectedAnswer_, frameGeometry());
  deps_.execModal(window);
  verdictWindow_ = nullptr;
  Activate();

  // The answer box is read again: a right answer's key is the one it names now.
  const int restored = verdict.right ? study::NumericValue(answerText_) : verdict.expected;
  keys_->paint(restored, state_.colorUnderVerdictKey);
  if (keys_->isHeldLit(restored)) keys_->holdLit(restored);
  state_.questionIndex += 1;
  answerTimer_->stop();
  questionTimer_->start();
  judging_ = false;
}

void MainForm::StopQuiz() {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  ShowPicture(idlePicture_);
  for (GraphicButton* button : quizButtons_) {
    button->setChecked(false);
    button->setTextColor(kOtherSetText);
  }
  answerTimer_->stop();
  questionTimer_->stop();
}

void MainForm::ToggleBassStudy() {
  ToggleHandStudy(study::HandStudy::kBass, bassStudyButton_->isChecked());
}

void MainForm::ToggleTrebleStudy() {
  ToggleHandStudy(study::HandStudy::kTreble, trebleStudyButton_->isChecked());
}

void MainForm::ToggleHandStudy(study::HandStudy hand, bool on) {
  StopQuiz();
  handStudy_ = study::HandStudy::kOff;
  const bool bass = hand == study::HandStudy::kBass;
  if (!on) {
    bass ? ResetBassRange() : ResetTrebleRange();
    return;
  }
  // The labels and the other hand's study make way.
  if (labelsButton_->isChecked()) {
    labelsButton_->setChecked(false);
    ToggleKeyLabels();
  }
  bass ? ResetTrebleRange() : ResetBassRange();
  if (bass) {
    keys_->paintRange(study::kBassLowKey, study::kBassHighKey, keyboard::kHandStudy);
  } else {
    keys_->paintRange(study::kTrebleLowKey, study::kTrebleHighKey, keyboard::kHandStudy);
  }
  handStudy_ = hand;
}

qint64 MainForm::NowMs() const {
  if (deps_.tickClock) return deps_.tickClock() / 1'000'000;
  // Monotonic, as the recorder's clock: a wall clock set meanwhile would bend the time.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void MainForm::TakeAnswer(const QString& text) {
  // The time to answer runs from the question's picture to the first key after it.
  if (answerText_ == study::WaitingAnswer()) answerMs_ = NowMs() - questionShownMs_;
  answerText_ = text;
}

bool MainForm::VerdictShown() const {
  return verdictWindow_ != nullptr;
}

bool MainForm::AnswerGiven() const {
  return answerText_ != study::WaitingAnswer();
}

void MainForm::TakeAnswer(int key) {
  TakeAnswer(QString::number(key));
}

}  // namespace quellwyn::app
