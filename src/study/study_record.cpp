// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "base/piano_keys.h"

namespace quellwyn::study {
namespace {

using base::kKeyCount;

// The longest time to answer a line may hold, as the program's own reader allows.
constexpr double kMaxMs = 1e15;

// A whole number from 0 to `max` (a number outside, or with a fraction, is damage).
std::optional<qint64> WholeNumber(const QJsonValue& value, double max) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!(number >= 0 && number <= max) || number != std::floor(number)) return std::nullopt;
  return static_cast<qint64>(number);
}

std::optional<RecordedAnswer> ParseJsonLine(const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  RecordedAnswer answer;
  answer.time =
      QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
  const auto set = WholeNumber(o.value(QStringLiteral("set")), 5);
  const auto asked = WholeNumber(o.value(QStringLiteral("asked")), kKeyCount - 1);
  const QJsonValue answeredValue = o.value(QStringLiteral("answered"));
  const auto answered = WholeNumber(answeredValue, kKeyCount - 1);
  const QJsonValue right = o.value(QStringLiteral("right"));
  const auto ms = WholeNumber(o.value(QStringLiteral("ms")), kMaxMs);
  if (!answer.time.isValid() || !set || !asked || !(answeredValue.isNull() || answered) ||
      !right.isBool() || !ms) {
    return std::nullopt;
  }
  answer.set = static_cast<int>(*set);
  answer.asked = static_cast<int>(*asked);
  if (answered) answer.answered = static_cast<int>(*answered);
  answer.right = right.toBool();
  answer.ms = *ms;
  return answer;
}

// Reads a line as RecordLine writes it, field by field, without a JSON parser: a year of daily
// practice is some 100 000 lines, read at a click. Anything else (a line written by hand, or
// damaged) gives nothing here and goes to the JSON parser.
class OwnLineReader {
 public:
  explicit OwnLineReader(QByteArrayView line) : rest_(line) {}

  bool literal(QByteArrayView text) {
    if (!rest_.startsWith(text)) return false;
    rest_ = rest_.sliced(text.size());
    return true;
  }
  // A whole number of at most `maxDigits` digits.
  std::optional<qint64> number(int maxDigits) {
    qint64 value = 0;
    int digits = 0;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') {
      if (digits == maxDigits) return std::nullopt;
      value = value * 10 + (rest_[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    rest_ = rest_.sliced(digits);
    return value;
  }
  std::optional<int> fixedDigits(int count) {
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (rest_[i] < '0' || rest_[i] > '9') return std::nullopt;
      value = value * 10 + (rest_[i] - '0');
    }
    rest_ = rest_.sliced(count);
    return value;
  }
  // "2026-12-13T20:05:07.250+08:00", or with "Z" for UTC.
  QDateTime time() {
    const auto year = fixedDigits(4);
    const auto month = literal("-") ? fixedDigits(2) : std::nullopt;
    const auto day = literal("-") ? fixedDigits(2) : std::nullopt;
    const auto hour = literal("T") ? fixedDigits(2) : std::nullopt;
    const auto minute = literal(":") ? fixedDigits(2) : std::nullopt;
    const auto second = literal(":") ? fixedDigits(2) : std::nullopt;
    const auto ms = literal(".") ? fixedDigits(3) : std::nullopt;
    if (!ms) return {};
    int offset = 0;
    if (!literal("Z")) {
      const int sign = literal("+") ? 1 : literal("-") ? -1 : 0;
      const auto offsetHours = sign != 0 ? fixedDigits(2) : std::nullopt;
      const auto offsetMinutes = literal(":") ? fixedDigits(2) : std::nullopt;
      if (!offsetHours || !offsetMinutes) return {};
      offset = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    const QDate date(*year, *month, *day);
    const QTime clock(*hour, *minute, *second, *ms);
    if (!date.isValid() || !clock.isValid()) return {};
    return QDateTime(date, clock, Qt::OffsetFromUTC, offset);
  }
  bool atEnd() const { return rest_.isEmpty(); }

 private:
  QByteArrayView rest_;
};

std::optional<RecordedAnswer> ParseOwnLine(QByteArrayView line) {
  OwnLineReader in(line);
  RecordedAnswer answer;
  if (!in.literal(R"({"time":")")) return std::nullopt;
  answer.time = in.time();
  if (!answer.time.isValid() || !in.literal(R"(","set":)")) return std::nullopt;
  const auto set = in.number(1);
  if (!set || *set > 5 || !in.literal(R"(,"asked":)")) return std::nullopt;
  const auto asked = in.number(2);
  if (!asked || *asked >= kKeyCount || !in.literal(R"(,"answered":)")) return std::nullopt;
  if (!in.literal("null")) {
    const auto answered = in.number(2);
    if (!answered || *answered >= kKeyCount) return std::nullopt;
    answer.answered = static_cast<int>(*answered);
  }
  if (!in.literal(R"(,"right":)")) return std::nullopt;
  if (in.literal("true")) {
    answer.right = true;
  } else if (!in.literal("false")) {
    return std::nullopt;
  }
  if (!in.literal(R"(,"ms":)")) return std::nullopt;
  const auto ms = in.number(15);
  if (!ms || !in.literal("}") || !in.atEnd()) return std::nullopt;
  answer.set = static_cast<int>(*set);
  answer.asked = static_cast<int>(*asked);
  answer.ms = *ms;
  return answer;
}

std::optional<RecordedAnswer> ParseLine(QByteArrayView line) {
  if (std::optional<RecordedAnswer> answer = ParseOwnLine(line)) return answer;
  return ParseJsonLine(line.toByteArray());
}

}  // namespace

QString StudyRecordPath(const QString& dataFolder) {
  return QDir(dataFolder).filePath(kStudyRecordFileName.toString());
}

QByteArray RecordLine(const RecordedAnswer& answer) {
  // Key order as the record documents it, which QJsonObject (sorted) would not keep.
  const QDateTime local = answer.time.toOffsetFromUtc(answer.time.offsetFromUtc());
  QByteArray line = "{\"time\":\"" + local.toString(Qt::ISODateWithMs).toUtf8() + "\"";
  line += ",\"set\":" + QByteArray::number(answer.set);
  line += ",\"asked\":" + QByteArray::number(answer.asked);
  line += ",\"answered\":" +
          (answer.answered ? QByteArray::number(*answer.answered) : QByteArray("null"));
  line += ",\"right\":" + QByteArray(answer.right ? "true" : "false");
  line += ",\"ms\":" + QByteArray::number(answer.ms) + "}";
  return line;
}

QString AppendAnswer(const QString& path, const RecordedAnswer& answer) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // Append mode: each write lands at the end, so earlier lines are never touched.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return file.errorString();
  const QByteArray line = RecordLine(answer) + '\n';
  // A line cut short by a crash would join the next one: start afresh after any partial line.
  QByteArray data = line;
  if (file.size() > 0) {
    QFile reader(path);
    if (reader.open(QIODevice::ReadOnly) && reader.seek(file.size() - 1) &&
        reader.read(1) != "\n") {
      data.prepend('\n');
    }
  }
  if (file.write(data) != data.size() || !file.flush()) return file.errorString();
  return {};
}

StudyRecord ReadStudyRecord(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseStudyRecord(file.readAll());
}

StudyRecord ParseStudyRecord(QByteArrayView contents) {
  StudyRecord record;
  // Cut into views: no copy of each line.
  record.answers.reserve(static_cast<std::size_t>(contents.count('\n')) + 1);
  qsizetype start = 0;
  while (start < contents.size()) {
    qsizetype end = contents.indexOf('\n', start);
    if (end < 0) end = contents.size();
    const QByteArrayView line = contents.sliced(start, end - start).trimmed();
    start = end + 1;
    if (line.isEmpty()) continue;
    if (std::optional<RecordedAnswer> answer = ParseLine(line)) {
      record.answers.push_back(*answer);
    } else {
      ++record.damagedLines;
    }
  }
  return record;
}

std::map<int, NoteStats> StatsByNote(const std::vector<RecordedAnswer>& answers) {
  std::map<int, NoteStats> stats;
  for (const RecordedAnswer& answer : answers) {
    NoteStats& note = stats[answer.asked];
    note.asked += 1;
    note.right += answer.right ? 1 : 0;
    note.totalMs += answer.ms;
  }
  return stats;
}

int PracticeWeight(const std::map<int, NoteStats>& stats, int note) {
  const auto found = stats.find(note);
  return 1 + (found == stats.end() ? 0 : found->second.missed());
}

std::vector<DayShare> SharePerDay(const std::vector<RecordedAnswer>& answers, int days) {
  std::map<QDate, DayShare> byDay;
  for (const RecordedAnswer& answer : answers) {
    // The day as the learner lived it: the date where the answer was given.
    const QDate day = answer.time.date();
    DayShare& share = byDay[day];
    share.day = day;
    share.asked += 1;
    share.right += answer.right ? 1 : 0;
  }
  std::vector<DayShare> result;
  for (const auto& [day, share] : byDay) result.push_back(share);
  if (days >= 0 && result.size() > static_cast<std::size_t>(days))
    result.erase(result.begin(), result.end() - days);
  return result;
}

QString NoteName(int key) {
  return QString::fromStdString(base::NoteName(key));
}

}  // namespace quellwyn::study
