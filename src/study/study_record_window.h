// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>

#include "songs/song_log.h"
#include "study/song_record_page.h"
#include "study/study_record.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace quellwyn::study {

class DailyShareChart;
class NoteHeatMap;

// How many practice days the chart shows.
inline constexpr int kChartDays = 30;

// The window "学习记录". Its page 识谱: what the record says of each note, as a heat-map
// keyboard and a table a screen reader can read, and the share right per day of practice. Its
// page 乐曲: each piece in the song log and its accuracy over its passes.
class StudyRecordWindow final : public QDialog {
 public:
  // `clearRecord` asks the user and empties the study record; true when it was emptied.
  StudyRecordWindow(const StudyRecord& record, std::function<bool()> clearRecord,
                    QWidget* parent = nullptr);
  // `songTitle` names the songbook's pieces by their ids.
  StudyRecordWindow(const StudyRecord& record, const songs::SongLog& songLog, SongTitle songTitle,
                    std::function<bool()> clearRecord, QWidget* parent = nullptr);

 private:
  void showAnswers(const std::vector<RecordedAnswer>& answers);
  void fillTable(const std::map<int, NoteStats>& stats);
  void clear();

  std::function<bool()> clearRecord_;
  QLabel* summary_ = nullptr;
  NoteHeatMap* heatMap_ = nullptr;
  QTableWidget* table_ = nullptr;
  DailyShareChart* chart_ = nullptr;
  QPushButton* clearButton_ = nullptr;
};

}  // namespace quellwyn::study
