// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/practice_questions.h"

#include <vector>

#include "study/question_sets.h"

namespace quellwyn::study {

QStringList BuildPracticeQuestions(int set, const std::map<int, NoteStats>& stats,
                                   std::mt19937& random) {
  const QStringList items = SetItems(set);
  if (items.isEmpty()) return {};
  std::vector<double> weights;
  weights.reserve(static_cast<std::size_t>(items.size()));
  for (const QString& item : items) weights.push_back(PracticeWeight(stats, ExpectedAnswer(item)));

  QStringList questions;
  qsizetype last = -1;
  for (int i = 0; i < RunLength(set); ++i) {
    // The item just asked sits out one draw: asked again at once, it would be read off the
    // screen rather than the staff.
    std::vector<double> now = weights;
    if (last >= 0 && items.size() > 1) now[static_cast<std::size_t>(last)] = 0;
    std::discrete_distribution<qsizetype> draw(now.begin(), now.end());
    last = draw(random);
    questions << items[last];
  }
  return questions;
}

}  // namespace quellwyn::study
