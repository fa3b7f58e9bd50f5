// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace quellwyn::study {
namespace {

constexpr int kKeyCount = 88;

bool IsKey(const QJsonValue& value) {
  return value.isDouble() && value.toDouble() == static_cast<int>(value.toDouble()) &&
         value.toInt() >= 0 && value.toInt() < kKeyCount;
}

std::optional<RecordedAnswer> ParseLine(const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  RecordedAnswer answer;
  answer.time =
      QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
  const QJsonValue set = o.value(QStringLiteral("set"));
  const QJsonValue asked = o.value(QStringLiteral("asked"));
  const QJsonValue answered = o.value(QStringLiteral("answered"));
  const QJsonValue right = o.value(QStringLiteral("right"));
  const QJsonValue ms = o.value(QStringLiteral("ms"));
  if (!answer.time.isValid() || !set.isDouble() || set.toInt() < 0 || set.toInt() > 5 ||
      !IsKey(asked) || !(answered.isNull() || IsKey(answered)) || !right.isBool() ||
      !ms.isDouble() || ms.toDouble() < 0) {
    return std::nullopt;
  }
  answer.set = set.toInt();
  answer.asked = asked.toInt();
  if (!answered.isNull()) answer.answered = answered.toInt();
  answer.right = right.toBool();
  answer.ms = static_cast<qint64>(ms.toDouble());
  return answer;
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
  StudyRecord record;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return record;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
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

}  // namespace quellwyn::study
