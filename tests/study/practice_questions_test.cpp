// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/practice_questions.h"

#include <gtest/gtest.h>

#include "study/question_sets.h"

namespace quellwyn::study {
namespace {

// A record in which `note` was asked `asked` times and answered right `right` times.
void Answered(std::map<int, NoteStats>& stats, int note, int asked, int right) {
  stats[note] = {.asked = asked, .right = right, .totalMs = 0};
}

TEST(PracticeQuestions, EachSetAsksOnlyItsOwnItemsForItsRunNeverOneTwiceInARow) {
  std::mt19937 random(7);
  std::map<int, NoteStats> stats;
  Answered(stats, 34, 20, 0);  // a note of several sets, missed often
  Answered(stats, 22, 20, 0);
  for (int set = 0; set < kSetCount; ++set) {
    const QStringList items = SetItems(set);
    for (int run = 0; run < 20; ++run) {
      const QStringList questions = BuildPracticeQuestions(set, stats, random);
      ASSERT_EQ(questions.size(), RunLength(set)) << set;
      for (qsizetype i = 0; i < questions.size(); ++i) {
        EXPECT_TRUE(items.contains(questions[i])) << set << ": " << questions[i].toStdString();
        if (i > 0) {
          EXPECT_NE(questions[i], questions[i - 1]) << set << " at " << i;
        }
      }
    }
  }
  EXPECT_TRUE(BuildPracticeQuestions(kSetCount, stats, random).isEmpty());
}

TEST(PracticeQuestions, ANoteMissedMoreComesMoreOftenAndNoItemIsLeftOut) {
  // Set 0 asks 23 notes; 34 was missed 9 times (weight 10), 31 answered right every time
  // (weight 1, as a note never asked).
  std::map<int, NoteStats> stats;
  Answered(stats, 34, 12, 3);
  Answered(stats, 31, 12, 12);
  std::mt19937 random(1);
  std::map<QString, int> count;
  constexpr int kRuns = 400;
  for (int run = 0; run < kRuns; ++run) {
    for (const QString& item : BuildPracticeQuestions(0, stats, random)) ++count[item];
  }
  const QStringList items = SetItems(0);
  ASSERT_EQ(count.size(), static_cast<std::size_t>(items.size())) << "every item comes up";
  double others = 0;
  for (const QString& item : items) others += item == QStringLiteral("34") ? 0 : count[item];
  others /= static_cast<double>(items.size() - 1);
  // Weight 10 among 22 of weight 1, never twice in a row: about 7 times as often.
  EXPECT_GT(count[QStringLiteral("34")], 5 * others);
  EXPECT_NEAR(count[QStringLiteral("31")], others, others * 0.3);
}

TEST(PracticeQuestions, WithNothingMissedEveryItemIsAsEqual) {
  std::mt19937 random(3);
  std::map<QString, int> count;
  for (int run = 0; run < 300; ++run) {
    for (const QString& item : BuildPracticeQuestions(2, {}, random)) ++count[item];
  }
  const double mean = 300.0 * RunLength(2) / static_cast<double>(SetItems(2).size());
  for (const auto& [item, n] : count) EXPECT_NEAR(n, mean, mean * 0.3) << item.toStdString();
}

}  // namespace
}  // namespace quellwyn::study
