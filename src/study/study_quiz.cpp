// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_quiz.h"

#include "study/numeric_text.h"
#include "study/question_sets.h"

namespace quellwyn::study {

Judgement Judge(const QString& item, const QString& answerText) {
  Judgement j;
  j.expected = ExpectedAnswer(item);
  j.answer = NumericValue(answerText);
  j.right = j.answer == j.expected;
  j.markedKey = j.right ? j.answer : j.expected;
  j.markColor = j.right ? keyboard::kRightAnswer : keyboard::kLitKey;
  j.verdict = j.right ? RightVerdict() : WrongVerdict();
  return j;
}

}  // namespace quellwyn::study
