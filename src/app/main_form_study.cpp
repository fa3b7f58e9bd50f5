// SPDX-License-Identifier: GPL-3.0-or-later
// The staff-reading quiz and the hand study.
#include "app/main_form.h"
#include "keyboard/key_map.h"
#include "study/question_sets.h"
#include "study/staff_range.h"

namespace quellwyn::app {
namespace {

using keyboard::kWhiteKey;

// Runs the quiz and the hand study from the window's side and keeps them from running together
// with each other, a take or playback. A set button leads to StartQuiz, which clears the other
// activities and hands the questions to the quiz controller; the controller reports back through
// EndQuizRun. Red text and a checked button mark the running set. createQuiz takes references to
// the picture area and the keys, so the controls must exist before it is called.
constexpr QRgb kRunningSetText = qRgb(255, 0, 0);
constexpr QRgb kOtherSetText = qRgb(0, 0, 0);

}  // namespace

void MainForm::connectStudyHandlers() {
  for (int i = 0; i < static_cast<int>(quizButtons_.size()); ++i) {
    // The index is captured by value, so each button keeps its own set number after the loop has
    // ended.
    connect(quizButtons_[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
            [this, i] { StartQuiz(i); });
  }
  connect(stopQuizButton_, &QPushButton::clicked, this, &MainForm::StopQuiz);
  connect(bassStudyButton_, &QPushButton::clicked, this, &MainForm::ToggleBassStudy);
  connect(trebleStudyButton_, &QPushButton::clicked, this, &MainForm::ToggleTrebleStudy);
}

void MainForm::createQuiz() {
  quiz_ = new QuizController(
      {.window = *this,
       .pictureArea = *pictureArea_,
       .keys = *keys_,
       .player = *this,
       .staffPicture = [this](study::Clef clef,
                              int key) { return StaffPictureOf(static_cast<int>(clef), key); },
       .execModal = deps_.execModal,
       .nowMs = [this] { return NowMs(); }},
      this);
  connect(quiz_, &QuizController::runEnded, this, &MainForm::EndQuizRun);
  connect(quiz_, &QuizController::verdictClosed, this, &MainForm::Activate);
}

void MainForm::StartQuiz(int index) {
  // An index outside the sets is ignored before anything is stopped or repainted.
  if (index < 0 || index >= study::kSetCount) return;
  pictureArea_->setFocus(Qt::OtherFocusReason);
  pictureArea_->clearPicture();
  ResetTrebleRange();
  ResetBassRange();

  // The recorder and the player go back to idle without saving; the keys they lit turn white.
  state_.colorUnderPlayerKey = kWhiteKey;
  // Paints the player's key with colorUnderPlayerKey, so the white has to be stored before this
  // call.
  ReturnPlayerToIdle();
  ResetRecorder();

  for (GraphicButton* button : quizButtons_) button->setTextColor(kOtherSetText);
  // Clicking the set that is already running unchecks its button; this loop checks it again, and
  // the set starts afresh.
  for (std::size_t i = 0; i < quizButtons_.size(); ++i)
    quizButtons_[i]->setChecked(static_cast<int>(i) == index);
  quizButtons_[static_cast<std::size_t>(index)]->setTextColor(kRunningSetText);
  quiz_->Start(index, QuestionsOfRun(index));
}

// Resets only the button of the set that ended. The number indexes quizButtons_ unchecked, so it
// must be a valid set.
void MainForm::EndQuizRun(int set) {
  ShowPicture(idlePicture_);
  quizButtons_[static_cast<std::size_t>(set)]->setChecked(false);
  quizButtons_[static_cast<std::size_t>(set)]->setTextColor(kOtherSetText);
}

void MainForm::StopQuiz() {
  pictureArea_->setFocus(Qt::OtherFocusReason);
  ShowPicture(idlePicture_);
  for (GraphicButton* button : quizButtons_) {
    button->setChecked(false);
    button->setTextColor(kOtherSetText);
  }
  // Recording, playback and hand study call StopQuiz whether or not a quiz runs, so the controller
  // must accept a stop while idle.
  quiz_->Stop();
}

void MainForm::ToggleBassStudy() {
  ToggleHandStudy(study::HandStudy::kBass, bassStudyButton_->isChecked());
}

void MainForm::ToggleTrebleStudy() {
  ToggleHandStudy(study::HandStudy::kTreble, trebleStudyButton_->isChecked());
}

void MainForm::ToggleHandStudy(study::HandStudy hand, bool on) {
  StopQuiz();
  // Stays off through all the resets below and is set to the new hand only at the very end.
  handStudy_ = study::HandStudy::kOff;
  const bool bass = hand == study::HandStudy::kBass;
  if (!on) {
    bass ? ResetBassRange() : ResetTrebleRange();
    return;
  }
  // The labels and the other hand's study make way.
  if (labelsButton_->isChecked()) {
    // setChecked emits no clicked signal, so ToggleKeyLabels is called directly, after the button
    // has its new state.
    labelsButton_->setChecked(false);
    ToggleKeyLabels();
  }
  // The other hand's range is reset before this one is painted, so the reset cannot undo the new
  // colours.
  bass ? ResetTrebleRange() : ResetBassRange();
  if (bass) {
    keys_->paintRange(study::kBassLowKey, study::kBassHighKey, keyboard::kHandStudy);
  } else {
    keys_->paintRange(study::kTrebleLowKey, study::kTrebleHighKey, keyboard::kHandStudy);
  }
  handStudy_ = hand;
}

qint64 MainForm::NowMs() const {
  // Whole milliseconds, rounded down: 1,999,999 ns gives 1.
  return NowNs() / 1'000'000;
}

}  // namespace quellwyn::app
