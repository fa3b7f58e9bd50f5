// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_record.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace quellwyn::study {
namespace {

// Checks the record of answers, from the text of one line through appending and reading back to
// the figures drawn from it. Each answer is one JSON object on its own line, so a damaged line can
// be skipped and counted without losing its neighbours. The file tests put lines in place with
// AppendAnswer or as raw bytes, then read them with ReadStudyRecord; the later tests pass answers
// straight to the statistics. At supplies a sample answer with a fixed time and set, so a test
// names only what matters to it.
RecordedAnswer At(int asked, std::optional<int> answered, qint64 ms = 1500) {
  // Beijing time: the offset is written with the time.
  const QDateTime time(QDate(2026, 12, 13), QTime(20, 5, 7, 250), QTimeZone(8 * 3600));
  // An empty optional never equals a number, so a question left unanswered is recorded as not
  // right.
  return {.time = time,
          .set = 2,
          .asked = asked,
          .answered = answered,
          .right = answered == asked,
          .ms = ms};
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty
// directory, which is removed afterwards.
struct StudyRecordTest : ::testing::Test {
  QTemporaryDir dir;
  QString path() const { return StudyRecordPath(dir.path()); }
  // A file that cannot be opened and an empty file look the same here.
  QByteArray contents() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Opening with WriteOnly replaces what the file held. The file closes when the helper returns,
  // so the bytes are on hand for the read that follows.
  void write(const QByteArray& bytes) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(StudyRecordTest, EachAnswerIsOneLineOfTheDocumentedFields) {
  // The whole text is compared, which fixes the order of the fields, the milliseconds and the
  // written offset.
  EXPECT_EQ(RecordLine(At(34, 34)),
            R"({"time":"2026-12-13T20:05:07.250+08:00","set":2,"asked":34,"answered":34,)"
            R"("right":true,"ms":1500})");
  // Without an answer the field stays in the line with the value null.
  EXPECT_EQ(RecordLine(At(34, std::nullopt)),
            R"({"time":"2026-12-13T20:05:07.250+08:00","set":2,"asked":34,"answered":null,)"
            R"("right":false,"ms":1500})");
}

TEST_F(StudyRecordTest, AppendingKeepsEveryEarlierLineAndReadsBackInOrder) {
  // An empty string is the result of a successful append.
  ASSERT_EQ(AppendAnswer(path(), At(34, 34)), QString());
  const QByteArray first = contents();
  ASSERT_EQ(AppendAnswer(path(), At(22, 39, 800)), QString());
  // The earlier bytes must stay exactly as they were, so an append may not rewrite the file.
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
  // The second good answer comes after all the damage, which shows that reading goes on past a bad
  // line.
  ASSERT_EQ(record.answers.size(), 2u);
  EXPECT_EQ(record.answers[1].answered, std::nullopt);
  EXPECT_EQ(record.damagedLines, 4);
}

TEST_F(StudyRecordTest, TheProgramsOwnLinesAndLinesWrittenOtherwiseReadAlike) {
  // Set 5 and key 87 are the highest values accepted; the damaged lines below try 6 and 88.
  auto at = [](int offsetSeconds, std::optional<int> answered, qint64 ms) {
    return RecordedAnswer{
        .time = QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59, 999), QTimeZone(offsetSeconds)),
        .set = 5,
        .asked = 87,
        .answered = answered,
        .right = false,
        .ms = ms};
  };
  // The offsets cover UTC, a negative one with a half hour, and fourteen hours ahead. The last
  // duration does not fit in 32 bits, so reading it as an int would fail here.
  const RecordedAnswer answers[] = {at(0, 0, 0), at(-5 * 3600 - 30 * 60, std::nullopt, 1),
                                    at(14 * 3600, 86, 123456789012)};
  QByteArray lines;
  for (const RecordedAnswer& answer : answers) lines += RecordLine(answer) + "\n";
  // The same answers as another tool might write them: other key order, spaces, no milliseconds.
  lines += R"({ "ms": 0, "right": false, "answered": 0, "asked": 87, "set": 5, )"
           R"("time": "2026-01-31T23:59:59.999Z" })"
           "\n";
  // Damage in the program's own form, and numbers only a JSON reader meets (a fraction, a number
  // no integer holds).
  const char* damaged[] = {
      R"({"time":"2026-01-31T10:00:00+08:00","set":2.5,"asked":1,"answered":1,"right":true,"ms":1})",
      R"({"time":"2026-01-31T10:00:00+08:00","set":0,"asked":1e40,"answered":1,"right":true,"ms":1})",
      R"({"time":"2026-01-31T10:00:00+08:00","set":0,"asked":1,"answered":-1,"right":true,"ms":1})",
      R"({"time":"2026-01-31T10:00:00+08:00","set":0,"asked":1,"answered":1,"right":true,"ms":1e300})",
      R"({"time":"2026-02-30T10:00:00.000+08:00","set":0,"asked":1,"answered":1,"right":true,"ms":1})",
      R"({"time":"2026-01-31T10:00:00.000+08:00","set":6,"asked":1,"answered":1,"right":true,"ms":1})",
      R"({"time":"2026-01-31T10:00:00.000+08:00","set":0,"asked":88,"answered":1,"right":true,"ms":1})",
      R"({"time":"2026-01-31T10:00:00.000+08:00","set":0,"asked":1,"answered":1,"right":true,"ms":-1})",
      R"({"time":"2026-01-31T10:00:00.000+08:00","set":0,"asked":1,"answered":1,"right":1,"ms":1})",
      R"({"time":"2026-01-31T10:00:00.000+08:00","set":0,"asked":1,"answered":1,"right":true,"ms":1}x)",
  };
  for (const char* line : damaged) lines += QByteArray(line) + "\n";
  write(lines);

  const StudyRecord record = ReadStudyRecord(path());
  EXPECT_EQ(record.damagedLines, static_cast<int>(std::size(damaged)));
  ASSERT_EQ(record.answers.size(), 4u);
  // Four answers are read but only three are expected: index 3 wraps to 0, because the line in the
  // other form repeats the first answer.
  for (std::size_t i = 0; i < 4; ++i) {
    const RecordedAnswer& expected = answers[i % 3];
    const RecordedAnswer& read = record.answers[i];
    EXPECT_EQ(read.time, expected.time) << i;
    // Comparing two QDateTime values compares the instants only, so a lost offset would pass the
    // check above.
    EXPECT_EQ(read.time.offsetFromUtc(), expected.time.offsetFromUtc()) << i;
    EXPECT_EQ(read.set, expected.set) << i;
    EXPECT_EQ(read.asked, expected.asked) << i;
    EXPECT_EQ(read.answered, expected.answered) << i;
    EXPECT_EQ(read.right, expected.right) << i;
    EXPECT_EQ(read.ms, expected.ms) << i;
  }
}

TEST_F(StudyRecordTest, ALineCutShortByACrashDoesNotSwallowTheNextAnswer) {
  // The fragment has no line end. If the append simply went on from there, the new answer would
  // become part of the broken line and be lost with it.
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
  // Note 34 is asked three times and missed twice, so its weight is 1 + 2 = 3. Note 40 went
  // unanswered, which counts as a miss and gives 2.
  const std::vector<RecordedAnswer> answers = {At(34, 34), At(34, 35), At(34, 36), At(22, 22),
                                               At(40, std::nullopt)};
  const std::map<int, NoteStats> stats = StatsByNote(answers);
  struct Case {
    int note;
    int asked;
    int weight;
  } cases[] = {{34, 3, 3}, {22, 1, 1}, {40, 1, 2}, {50, 0, 1}};
  for (const Case& c : cases) {
    // Note 50 was never asked and has no entry; at() would throw for it, hence the test with
    // contains.
    EXPECT_EQ(stats.contains(c.note) ? stats.at(c.note).asked : 0, c.asked) << c.note;
    EXPECT_EQ(PracticeWeight(stats, c.note), c.weight) << c.note;
  }
  EXPECT_EQ(stats.at(34).right, 1);
  // Wrong answers add their time too: three answers of 1500 ms each.
  EXPECT_EQ(stats.at(34).totalMs, 4500);
}

TEST(SharePerDay, TheLastDaysOfPracticeByTheDateWhereEachAnswerWasGiven) {
  auto on = [](int day, int hour, bool right) {
    RecordedAnswer answer = At(34, right ? 34 : 35);
    answer.time = QDateTime(QDate(2026, 12, day), QTime(hour, 0), QTimeZone(8 * 3600));
    return answer;
  };
  // 07:00 on the 3rd in Beijing is still the 2nd in UTC: the learner's own date counts.
  const std::vector<RecordedAnswer> answers = {on(1, 9, true),   on(1, 10, false), on(3, 9, false),
                                               on(3, 23, true),  on(3, 8, false),  on(3, 7, false),
                                               on(10, 12, true), on(10, 12, true)};
  const std::vector<DayShare> all = SharePerDay(answers, 30);
  // By UTC dates the 07:00 answer would fall on the 2nd and make a fourth day. The answers of the
  // 3rd are also out of time order, yet they must gather in one entry.
  ASSERT_EQ(all.size(), 3u) << "days without practice are left out";
  struct Case {
    QDate day;
    int asked, right;
  } expected[] = {
      {QDate(2026, 12, 1), 2, 1}, {QDate(2026, 12, 3), 4, 1}, {QDate(2026, 12, 10), 2, 2}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].day, expected[i].day) << i;
    EXPECT_EQ(all[i].asked, expected[i].asked) << i;
    EXPECT_EQ(all[i].right, expected[i].right) << i;
  }
  // The limit counts days with practice, not calendar days: the two days ending on the 10th would
  // not reach back to the 3rd.
  const std::vector<DayShare> lastTwo = SharePerDay(answers, 2);
  ASSERT_EQ(lastTwo.size(), 2u);
  EXPECT_EQ(lastTwo.front().day, QDate(2026, 12, 3));
  EXPECT_TRUE(SharePerDay({}, 30).empty());
}

TEST(NoteName, LetterSharpAndOctaveAsALearnerReadsThem) {
  // The octave number changes at C, so B0 is key 2 and C1 is key 3. Counting from the C below A0,
  // key 39 gives (39 + 9) / 12 = 4, which is C4.
  const std::pair<int, const char*> cases[] = {{0, "A0"},  {2, "B0"},   {3, "C1"},  {15, "C2"},
                                               {39, "C4"}, {40, "C♯4"}, {48, "A4"}, {87, "C8"}};
  for (const auto& [key, name] : cases) EXPECT_EQ(NoteName(key), QString::fromUtf8(name)) << key;
}

}  // namespace
}  // namespace quellwyn::study
