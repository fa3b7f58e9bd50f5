// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/quiz_controller.h"

#include <QDateTime>
#include <algorithm>

#include "app/controls.h"
#include "base/piano_keys.h"
#include "keyboard/piano_keyboard.h"
#include "log/log.h"
#include "study/numeric_text.h"
#include "study/question_sets.h"
#include "study/study_record.h"
#include "study/verdict_window.h"

namespace quellwyn::app {

QuizController::QuizController(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  auto make = [this](const QString& name, void (QuizController::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setObjectName(name);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
  };
  questionTimer_ = make(QStringLiteral("questionTimer"), &QuizController::AskNextQuestion);
  answerTimer_ = make(QStringLiteral("answerTimer"), &QuizController::JudgeAnswer);
}

void QuizController::Start(int set, QStringList questions) {
  questionIndex_ = 0;
  questionTimer_->stop();
  answerTimer_->stop();
  questions_ = std::move(questions);
  set_ = set;
  questionTimer_->start();
}

void QuizController::Stop() {
  answerTimer_->stop();
  questionTimer_->stop();
}

void QuizController::AskNextQuestion() {
  if (questionIndex_ >= study::RunLength(set_) || questionIndex_ >= questions_.size()) {
    Stop();
    emit runEnded(set_);
    return;
  }
  answerText_ = study::WaitingAnswer();
  const study::StaffPictureRef picture = study::PictureOfItem(set_, questions_[questionIndex_]);
  parts_.pictureArea.setPicture(parts_.staffPicture(picture.clef, picture.index));
  questionShownMs_ = parts_.nowMs();
  questionTimer_->stop();
  answerTimer_->start();
}

void QuizController::JudgeAnswer() {
  // The verdict window's own event loop keeps this timer ticking: judge each answer once.
  if (judging_ || answerText_ == study::WaitingAnswer()) return;
  if (questionIndex_ >= questions_.size()) return;
  judging_ = true;
  const study::Judgement verdict = study::Judge(questions_[questionIndex_], answerText_);
  // A key held through the verdict is lit, and lit is not what it goes back to.
  const QRgb colorUnderVerdictKey =
      parts_.keys.restingColor(verdict.markedKey).value_or(keyboard::kWhiteKey);
  parts_.keys.paint(verdict.markedKey, verdict.markColor);
  RecordAnswer(verdict);

  study::VerdictWindow window(parts_.player, &parts_.window);
  verdictWindow_ = &window;
  window.Load(parts_.pictureArea.picture(), verdict.verdict, QString::number(verdict.expected),
              parts_.window.frameGeometry());
  parts_.execModal(window);
  verdictWindow_ = nullptr;
  emit verdictClosed();

  // The answer box is read again: a right answer's key is the one it names now.
  const int restored = verdict.right ? study::NumericValue(answerText_) : verdict.expected;
  parts_.keys.paint(restored, colorUnderVerdictKey);
  if (parts_.keys.isHeldLit(restored)) parts_.keys.holdLit(restored);
  questionIndex_ += 1;
  answerTimer_->stop();
  questionTimer_->start();
  judging_ = false;
}

void QuizController::TakeAnswer(const QString& text) {
  // The time to answer runs from the question's picture to the first key after it.
  if (answerText_ == study::WaitingAnswer()) answerMs_ = parts_.nowMs() - questionShownMs_;
  answerText_ = text;
}

bool QuizController::AnswerGiven() const {
  return answerText_ != study::WaitingAnswer();
}

void QuizController::TakeAnswer(int key) {
  TakeAnswer(QString::number(key));
}

void QuizController::RecordAnswer(const study::Judgement& verdict) {
  std::optional<int> answered;
  if (!answerText_.isEmpty()) {
    const int key = study::NumericValue(answerText_);
    if (base::IsKey(key)) answered = key;
  }
  const QString problem = study::AppendAnswer(study::StudyRecordPath(dataFolder_),
                                              {.time = QDateTime::currentDateTime(),
                                               .set = set_,
                                               .asked = verdict.expected,
                                               .answered = answered,
                                               .right = verdict.right,
                                               .ms = std::max<qint64>(answerMs_, 0)});
  // The quiz goes on without its record; said once a run, not at every answer.
  if (!problem.isEmpty() && !recordFailureSaid_) {
    log::Line("study", "the study record is not kept: %s", qPrintable(problem));
    recordFailureSaid_ = true;
  }
}

}  // namespace quellwyn::app
