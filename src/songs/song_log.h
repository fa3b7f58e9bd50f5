// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <vector>

#include "songs/practice_clock.h"

// The song record: every finished pass of a piece, one JSON object a line in "song-log.jsonl" in
// the data folder, beside the study record.
namespace quellwyn::songs {

inline constexpr QStringView kSongLogFileName = u"song-log.jsonl";

struct SongPass {
  QDateTime time;  // when the pass ended, local time with its offset
  QString song;    // the songbook's id, or the file's path
  PracticeMode mode = PracticeMode::kFollow;
  Hands hand = Hands::kBoth;
  int tempo = 100;  // percent
  int notes = 0;
  int onTime = 0;
  int early = 0;
  int late = 0;
  int missed = 0;
  int wrong = 0;
  double accuracy = 0;  // 0 to 1
  double seconds = 0;   // how long the pass took
};

QString SongLogPath(const QString& dataFolder);

// {"time":…,"song":…,"mode":…,"hand":…,"tempo":…,"notes":…,"on_time":…,"early":…,"late":…,
// "missed":…,"wrong":…,"accuracy":…,"seconds":…} without its line end.
QByteArray SongPassLine(const SongPass& pass);
// Appended as one whole line; returns an empty string, or why nothing was written.
QString AppendSongPass(const QString& path, const SongPass& pass);

struct SongLog {
  std::vector<SongPass> passes;  // oldest first
  int damagedLines = 0;
};
SongLog ReadSongLog(const QString& path);
SongLog ParseSongLog(QByteArrayView contents);

// The best accuracy of each song, for the song list.
std::map<QString, double> BestAccuracies(const std::vector<SongPass>& passes);

}  // namespace quellwyn::songs
