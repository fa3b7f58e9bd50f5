// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "songs/song_log.h"

class QLabel;
class QTableWidget;

namespace quellwyn::study {

class SongPassChart;

// The title a song is shown by: what `title` says of a songbook id, else a file's name for a
// path, else the id as it is.
using SongTitle = std::function<QString(const QString& song)>;
QString SongShownAs(const QString& song, const SongTitle& title);

// The page 乐曲 of the window 学习记录: a row for each piece in the song log (how often it was
// played, its best and latest accuracy, when last), and for the chosen row its accuracy over
// its passes.
class SongRecordPage final : public QWidget {
 public:
  SongRecordPage(const songs::SongLog& log, SongTitle title, QWidget* parent = nullptr);

 private:
  void fillTable();
  void showChosenSong();

  SongTitle title_;
  std::map<QString, std::vector<songs::SongPass>> passesBySong_;  // each oldest first
  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* chartHeading_ = nullptr;
  SongPassChart* chart_ = nullptr;
};

}  // namespace quellwyn::study
