// SPDX-License-Identifier: GPL-3.0-or-later
// The study record of a long time of practice, read as the window and a practice run read it
// (both on the interface thread, at a click): how long the reading, the per-note and per-day
// sums and the draw of a practice run take, and how long one answer's append takes.
//
//   study_record_bench [answers]   (100000 by default: a year of about 270 answers a day)

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <chrono>
#include <cstdio>
#include <random>

#include "study/practice_questions.h"
#include "study/study_record.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn::study;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int answers = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir dir;
  const QString path = StudyRecordPath(dir.path());

  std::mt19937 random(1);
  std::uniform_int_distribution<int> note(15, 68);
  std::bernoulli_distribution right(0.8);
  // A fixed offset, as the record holds: no time zone is looked up while writing.
  const QDateTime start(QDate(2025, 12, 14), QTime(19, 0), QTimeZone(8 * 3600));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    for (int i = 0; i < answers; ++i) {
      const int asked = note(random);
      const bool ok = right(random);
      file.write(RecordLine({.time = start.addSecs(i * 315),
                             .set = i % 6,
                             .asked = asked,
                             .answered = ok ? asked : asked + 1,
                             .right = ok,
                             .ms = 500 + i % 3000}) +
                 '\n');
    }
  }
  std::printf("record: %d answers, %lld bytes\n", answers,
              static_cast<long long>(QFileInfo(path).size()));

  for (int round = 0; round < 3; ++round) {
    const Clock::time_point t0 = Clock::now();
    const StudyRecord record = ReadStudyRecord(path);
    const Clock::time_point t1 = Clock::now();
    const std::map<int, NoteStats> stats = StatsByNote(record.answers);
    const std::vector<DayShare> days = SharePerDay(record.answers, 30);
    const Clock::time_point t2 = Clock::now();
    const QStringList run = BuildPracticeQuestions(5, stats, random);
    const Clock::time_point t3 = Clock::now();
    std::printf(
        "read %.1f ms (%zu answers, %d damaged), sums %.1f ms (%zu notes, %zu days), "
        "practice run %.2f ms (%lld questions)\n",
        Ms(t1 - t0), record.answers.size(), record.damagedLines, Ms(t2 - t1), stats.size(),
        days.size(), Ms(t3 - t2), static_cast<long long>(run.size()));
  }

  const Clock::time_point t0 = Clock::now();
  constexpr int kAppends = 200;
  for (int i = 0; i < kAppends; ++i) {
    const RecordedAnswer answer{.time = QDateTime::currentDateTime(),
                                .set = 0,
                                .asked = 40,
                                .answered = 40,
                                .right = true,
                                .ms = 900};
    if (!AppendAnswer(path, answer).isEmpty()) return 1;
  }
  std::printf("append: %.3f ms an answer (mean of %d)\n", Ms(Clock::now() - t0) / kAppends,
              kAppends);
  return 0;
}
