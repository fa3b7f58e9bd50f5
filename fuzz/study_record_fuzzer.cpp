// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as the study record "study-log.jsonl", read as the window and a practice run read it.
// Every answer taken from it must hold a valid time, a set and keys the quiz has, and come back
// the same when written again and read once more; damaged lines are only counted.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "study/study_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::study;
  const QByteArrayView contents(reinterpret_cast<const char*>(data), qsizetype(size));
  const StudyRecord record = ParseStudyRecord(contents);
  FUZZ_CHECK(record.damagedLines >= 0);
  FUZZ_CHECK(record.answers.size() + std::size_t(record.damagedLines) <=
             std::size_t(contents.count('\n')) + 1);
  for (const RecordedAnswer& answer : record.answers) {
    FUZZ_CHECK(answer.time.isValid());
    FUZZ_CHECK(answer.set >= 0 && answer.set <= 5);
    FUZZ_CHECK(answer.asked >= 0 && answer.asked <= 87);
    FUZZ_CHECK(!answer.answered || (*answer.answered >= 0 && *answer.answered <= 87));
    FUZZ_CHECK(answer.ms >= 0);

    // The program's own line for it reads back as the same answer.
    const StudyRecord again = ParseStudyRecord(RecordLine(answer));
    FUZZ_CHECK(again.damagedLines == 0 && again.answers.size() == 1);
    const RecordedAnswer& read = again.answers.front();
    FUZZ_CHECK(read.time == answer.time);
    FUZZ_CHECK(read.time.offsetFromUtc() == answer.time.offsetFromUtc());
    FUZZ_CHECK(read.set == answer.set && read.asked == answer.asked);
    FUZZ_CHECK(read.answered == answer.answered && read.right == answer.right);
    FUZZ_CHECK(read.ms == answer.ms);
  }
  return 0;
}
