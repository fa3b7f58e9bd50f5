// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_record.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace quellwyn::study {
namespace {

RecordedAnswer At(int asked, std::optional<int> answered, qint64 ms = 1500) {
  // Beijing time: the offset is written with the time.
  const QDateTime time(QDate(2026, 12, 13), QTime(20, 5, 7, 250), QTimeZone(8 * 3600));
  return {.time = time,
          .set = 2,
          .asked = asked,
          .answered = answered,
          .right = answered == asked,
          .ms = ms};
}

struct StudyRecordTest : ::testing::Test {
  QTemporaryDir dir;
  QString path() const { return StudyRecordPath(dir.path()); }
  QByteArray contents() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void write(const QByteArray& bytes) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(StudyRecordTest, EachAnswerIsOneLineOfTheDocumentedFields) {
  EXPECT_EQ(RecordLine(At(34, 34)),
            R"({"time":"2026-12-13T20:05:07.250+08:00","set":2,"asked":34,"answered":34,)"
            R"("right":true,"ms":1500})");
  EXPECT_EQ(RecordLine(At(34, std::nullopt)),
            R"({"time":"2026-12-13T20:05:07.250+08:00","set":2,"asked":34,"answered":null,)"
            R"("right":false,"ms":1500})");
}

TEST_F(StudyRecordTest, AppendingKeepsEveryEarlierLineAndReadsBackInOrder) {
  ASSERT_EQ(AppendAnswer(path(), At(34, 34)), QString());
  const QByteArray first = contents();
  ASSERT_EQ(AppendAnswer(path(), At(22, 39, 800)), QString());
  EXPECT_TRUE(contents().startsWith(first));
  const StudyRecord record = ReadStudyRecord(path());
  ASSERT_EQ(record.answers.size(), 2u);
  EXPECT_EQ(record.damagedLines, 0);
  EXPECT_EQ(record.answers[1].asked, 22);
  EXPECT_EQ(record.answers[1].answered, 39);
  EXPECT_FALSE(record.answers[1].right);
  EXPECT_EQ(record.answers[1].ms, 800);
  EXPECT_EQ(record.answers[1].time, At(0, 0).time);
}

TEST_F(StudyRecordTest, DamagedLinesAreSkippedAndCounted) {
  write(
      RecordLine(At(34, 34)) + "\n" +  // good
      "not json\n" +                   // damaged
      R"({"time":"2026-12-13T20:05:07+08:00","set":9,"asked":34,"answered":34,"right":true,"ms":1})"
      "\n" +  // no such set
      R"({"time":"x","set":0,"asked":34,"answered":34,"right":true,"ms":1})"
      "\n" +  // no time
      R"({"time":"2026-12-13T20:05:07+08:00","set":0,"asked":88,"answered":1,"right":false,"ms":1})"
      "\n" +  // no such key
      "\n" +  // blank: not damage
      RecordLine(At(40, std::nullopt)) +
      "\n");
  const StudyRecord record = ReadStudyRecord(path());
  ASSERT_EQ(record.answers.size(), 2u);
  EXPECT_EQ(record.answers[1].answered, std::nullopt);
  EXPECT_EQ(record.damagedLines, 4);
}

TEST_F(StudyRecordTest, ALineCutShortByACrashDoesNotSwallowTheNextAnswer) {
  write(RecordLine(At(34, 34)) + "\n" + R"({"time":"2026-12-13T20:05)");
  ASSERT_EQ(AppendAnswer(path(), At(22, 22)), QString());
  const StudyRecord record = ReadStudyRecord(path());
  ASSERT_EQ(record.answers.size(), 2u);
  EXPECT_EQ(record.answers[1].asked, 22);
  EXPECT_EQ(record.damagedLines, 1);
}

TEST_F(StudyRecordTest, AMissingFileIsAnEmptyRecord) {
  const StudyRecord record = ReadStudyRecord(path());
  EXPECT_TRUE(record.answers.empty());
  EXPECT_EQ(record.damagedLines, 0);
}

TEST(PracticeWeight, OnePlusTheMissesNeverZero) {
  const std::vector<RecordedAnswer> answers = {At(34, 34), At(34, 35), At(34, 36), At(22, 22),
                                               At(40, std::nullopt)};
  const std::map<int, NoteStats> stats = StatsByNote(answers);
  struct Case {
    int note;
    int asked;
    int weight;
  } cases[] = {{34, 3, 3}, {22, 1, 1}, {40, 1, 2}, {50, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(stats.contains(c.note) ? stats.at(c.note).asked : 0, c.asked) << c.note;
    EXPECT_EQ(PracticeWeight(stats, c.note), c.weight) << c.note;
  }
  EXPECT_EQ(stats.at(34).right, 1);
  EXPECT_EQ(stats.at(34).totalMs, 4500);
}

}  // namespace
}  // namespace quellwyn::study
