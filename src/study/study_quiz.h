// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keyboard/key_colors.h"

#include <QString>

namespace quellwyn::study {

// The verdict texts shown in the verdict window.
inline QString RightVerdict() {
  return QStringLiteral("正 确");
}
inline QString WrongVerdict() {
  return QStringLiteral("错 误");
}

// The text of the answer box while the quiz waits for a key.
inline QString WaitingAnswer() {
  return QStringLiteral("GO");
}

// The judgement of one answer: which key is painted in which colour while the verdict window
// is open, and what the window says.
struct Judgement {
  bool right = false;
  int expected = 0;   // the item's expected note index, also the verdict window's
  int answer = 0;     // numeric value of the answer box; empty or non-numeric text gives 0
  int markedKey = 0;  // answer when right, expected when wrong
  QRgb markColor = keyboard::kBlackKey;  // green when right, red when wrong
  QString verdict;
};

// Judges the answer box text against the current item. Not to be called while the box holds
// WaitingAnswer().
Judgement Judge(const QString& item, const QString& answerText);

}  // namespace quellwyn::study
