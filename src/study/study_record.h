// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// The study record: every quiz answer, one JSON object a line in "study-log.jsonl" in the data
// folder, so a learner (or a teacher) can see which notes are missed most.
namespace quellwyn::study {

inline constexpr QStringView kStudyRecordFileName = u"study-log.jsonl";

struct RecordedAnswer {
  QDateTime time;               // when the answer was judged, local time with its offset
  int set = 0;                  // the quiz button, 0 to 5 from the left
  int asked = 0;                // the key the question showed, 0..87
  std::optional<int> answered;  // the key played; none for an empty answer (the mute key)
  bool right = false;
  qint64 ms = 0;  // from the question's picture to the answer
};

// The record's path inside the data folder.
QString StudyRecordPath(const QString& dataFolder);

// One line of the record, without its line end: {"time":"…","set":…,"asked":…,"answered":…,
// "right":…,"ms":…}; time in ISO 8601 with milliseconds and the UTC offset.
QByteArray RecordLine(const RecordedAnswer& answer);

// The answer appended as one whole line; earlier lines are never rewritten. Returns an empty
// string, or why nothing was written.
QString AppendAnswer(const QString& path, const RecordedAnswer& answer);

struct StudyRecord {
  std::vector<RecordedAnswer> answers;
  int damagedLines = 0;  // lines that are no answer, skipped
};

// Every answer in the file, oldest first; nothing for a missing file.
StudyRecord ReadStudyRecord(const QString& path);
// The same for the file's bytes.
StudyRecord ParseStudyRecord(QByteArrayView contents);

// What the record says of one note.
struct NoteStats {
  int asked = 0;
  int right = 0;
  qint64 totalMs = 0;
  int missed() const { return asked - right; }
};
std::map<int, NoteStats> StatsByNote(const std::vector<RecordedAnswer>& answers);

// How often practice of the weak notes asks a note: one, plus one for each time it was missed,
// so a note missed more comes more often and no note is ever left out.
int PracticeWeight(const std::map<int, NoteStats>& stats, int note);

// The share right on one day of practice, by the local date of the answers.
struct DayShare {
  QDate day;
  int asked = 0;
  int right = 0;
};
// The last `days` days on which anything was answered, oldest first; days without practice are
// left out, so a learner who practises once a week still sees a month of progress.
std::vector<DayShare> SharePerDay(const std::vector<RecordedAnswer>& answers, int days);

// A key's name as a learner reads it: letter, sharp where black, octave (key 39 is "C4").
QString NoteName(int key);

}  // namespace quellwyn::study
