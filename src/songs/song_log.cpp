// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/song_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

namespace quellwyn::songs {
namespace {

// The words the log keeps for each mode and hand; a line with any other is damaged.
constexpr std::pair<PracticeMode, QLatin1StringView> kModeNames[] = {
    {PracticeMode::kListen, QLatin1StringView("listen")},
    {PracticeMode::kWait, QLatin1StringView("wait")},
    {PracticeMode::kFollow, QLatin1StringView("follow")},
};
constexpr std::pair<Hands, QLatin1StringView> kHandNames[] = {
    {Hands::kBoth, QLatin1StringView("both")},
    {Hands::kRight, QLatin1StringView("right")},
    {Hands::kLeft, QLatin1StringView("left")},
};

template <typename Enum, std::size_t N>
QLatin1StringView NameOf(const std::pair<Enum, QLatin1StringView> (&names)[N], Enum value) {
  for (const auto& [each, name] : names) {
    if (each == value) return name;
  }
  return names[0].second;
}

template <typename Enum, std::size_t N>
std::optional<Enum> ValueOf(const std::pair<Enum, QLatin1StringView> (&names)[N],
                            const QJsonValue& json) {
  if (!json.isString()) return std::nullopt;
  const QString text = json.toString();
  for (const auto& [value, name] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// Limits a line may hold: far beyond any real pass, yet small enough that sums of counts stay
// inside an int.
constexpr double kMaxCount = 1e8;
constexpr double kMaxTempo = 1000;
constexpr double kMaxSeconds = 1e7;

// A whole number from `min` to `max`; a fraction or a number outside is damage.
std::optional<int> WholeIn(const QJsonValue& json, double min, double max) {
  if (!json.isDouble()) return std::nullopt;
  const double number = json.toDouble();
  if (!(number >= min && number <= max) || number != std::floor(number)) return std::nullopt;
  return static_cast<int>(number);
}

std::optional<double> NumberIn(const QJsonValue& json, double max) {
  if (!json.isDouble()) return std::nullopt;
  const double number = json.toDouble();
  if (!(number >= 0 && number <= max)) return std::nullopt;
  return number;
}

std::optional<SongPass> ParseLine(const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  auto field = [&](const char* name) { return o.value(QLatin1StringView(name)); };

  SongPass pass;
  pass.time = QDateTime::fromString(field("time").toString(), Qt::ISODateWithMs);
  // A time without its offset would be read in whatever zone the reader is in.
  if (!pass.time.isValid() || pass.time.timeSpec() == Qt::LocalTime) return std::nullopt;
  if (!field("song").isString()) return std::nullopt;
  pass.song = field("song").toString();
  const auto mode = ValueOf(kModeNames, field("mode"));
  const auto hand = ValueOf(kHandNames, field("hand"));
  const auto tempo = WholeIn(field("tempo"), 1, kMaxTempo);
  const auto notes = WholeIn(field("notes"), 0, kMaxCount);
  const auto onTime = WholeIn(field("on_time"), 0, kMaxCount);
  const auto early = WholeIn(field("early"), 0, kMaxCount);
  const auto late = WholeIn(field("late"), 0, kMaxCount);
  const auto missed = WholeIn(field("missed"), 0, kMaxCount);
  const auto wrong = WholeIn(field("wrong"), 0, kMaxCount);
  const auto accuracy = NumberIn(field("accuracy"), 1.0);
  const auto seconds = NumberIn(field("seconds"), kMaxSeconds);
  if (pass.song.isEmpty() || !mode || !hand || !tempo || !notes || !onTime || !early || !late ||
      !missed || !wrong || !accuracy || !seconds) {
    return std::nullopt;
  }
  // Every note is judged once at most.
  if (*onTime + *early + *late + *missed > *notes) return std::nullopt;
  pass.mode = *mode;
  pass.hand = *hand;
  pass.tempo = *tempo;
  pass.notes = *notes;
  pass.onTime = *onTime;
  pass.early = *early;
  pass.late = *late;
  pass.missed = *missed;
  pass.wrong = *wrong;
  pass.accuracy = *accuracy;
  pass.seconds = *seconds;
  return pass;
}

// The song as a JSON string, quotes and escapes included: a file's path may hold anything.
QByteArray JsonString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

QByteArray Bytes(QLatin1StringView text) {
  return {text.data(), text.size()};
}

// What a number the log cannot hold (NaN, or outside its range) is written as.
double Within(double value, double min, double max) {
  return value >= min && value <= max ? value : value > max ? max : min;
}

QString Failure(int error) {
  return qt_error_string(error);
}

}  // namespace

QString SongLogPath(const QString& dataFolder) {
  return QDir(dataFolder).filePath(kSongLogFileName.toString());
}

QByteArray SongPassLine(const SongPass& pass) {
  // Key order as the header documents it, which QJsonObject (sorted) would not keep.
  const QDateTime local = pass.time.toOffsetFromUtc(pass.time.offsetFromUtc());
  QByteArray line = "{\"time\":\"" + local.toString(Qt::ISODateWithMs).toUtf8() + "\"";
  line += ",\"song\":" + JsonString(pass.song);
  line += ",\"mode\":\"" + Bytes(NameOf(kModeNames, pass.mode)) + "\"";
  line += ",\"hand\":\"" + Bytes(NameOf(kHandNames, pass.hand)) + "\"";
  line += ",\"tempo\":" + QByteArray::number(pass.tempo);
  const std::pair<const char*, int> counts[] = {{"notes", pass.notes},   {"on_time", pass.onTime},
                                                {"early", pass.early},   {"late", pass.late},
                                                {"missed", pass.missed}, {"wrong", pass.wrong}};
  for (const auto& [name, count] : counts)
    line += ",\"" + QByteArray(name) + "\":" + QByteArray::number(count);
  line += ",\"accuracy\":" + QByteArray::number(Within(pass.accuracy, 0, 1), 'f', 4);
  line += ",\"seconds\":" + QByteArray::number(Within(pass.seconds, 0, kMaxSeconds), 'f', 1);
  line += "}";
  return line;
}

QString AppendSongPass(const QString& path, const SongPass& pass) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // O_APPEND: every write lands at the end whoever else has the file open, so earlier lines
  // are never touched and two copies of the program cannot interleave within a line.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Failure(errno);
  QByteArray data = SongPassLine(pass) + '\n';
  // A line cut short by a crash would join this one: start afresh after any partial line.
  struct stat status {};
  char last = '\n';
  if (::fstat(fd, &status) == 0 && status.st_size > 0 &&
      ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n') {
    data.prepend('\n');
  }
  qsizetype written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + written, std::size_t(data.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      return Failure(error);
    }
    written += n;
  }
  if (::close(fd) != 0) return Failure(errno);
  return {};
}

SongLog ReadSongLog(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseSongLog(file.readAll());
}

SongLog ParseSongLog(QByteArrayView contents) {
  SongLog log;
  // A pass ends every few minutes of practice: a year's log is a few thousand lines, so the JSON
  // reader reads every one.
  const QList<QByteArray> lines = contents.toByteArray().split('\n');
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (std::optional<SongPass> pass = ParseLine(line)) {
      log.passes.push_back(std::move(*pass));
    } else {
      ++log.damagedLines;
    }
  }
  return log;
}

std::map<QString, double> BestAccuracies(const std::vector<SongPass>& passes) {
  std::map<QString, double> best;
  for (const SongPass& pass : passes) {
    auto [it, added] = best.try_emplace(pass.song, pass.accuracy);
    if (!added) it->second = std::max(it->second, pass.accuracy);
  }
  return best;
}

}  // namespace quellwyn::songs
