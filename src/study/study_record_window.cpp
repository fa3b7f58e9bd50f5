// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_record_window.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "study/daily_share_chart.h"
#include "study/note_heat_map.h"
#include "study/record_widgets.h"

namespace quellwyn::study {
namespace {

enum Column { kName, kAsked, kRight, kShare, kTime, kColumnCount };

QString Seconds(double ms) {
  return QStringLiteral("%1 秒").arg(ms / 1000.0, 0, 'f', 1);
}

}  // namespace

StudyRecordWindow::StudyRecordWindow(const StudyRecord& record, std::function<bool()> clearRecord,
                                     QWidget* parent)
    : StudyRecordWindow(record, songs::SongLog{}, SongTitle{}, std::move(clearRecord), parent) {}

StudyRecordWindow::StudyRecordWindow(const StudyRecord& record, const songs::SongLog& songLog,
                                     SongTitle songTitle, std::function<bool()> clearRecord,
                                     QWidget* parent)
    : QDialog(parent), clearRecord_(std::move(clearRecord)) {
  setWindowTitle(QStringLiteral("学习记录"));
  setObjectName(QStringLiteral("studyRecordWindow"));

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setWordWrap(true);

  heatMap_ = new NoteHeatMap(this);
  heatMap_->setObjectName(QStringLiteral("heatMap"));

  table_ = new QTableWidget(0, kColumnCount, this);
  table_->setObjectName(QStringLiteral("noteTable"));
  table_->setAccessibleName(QStringLiteral("各音统计"));
  table_->setHorizontalHeaderLabels({QStringLiteral("音名"), QStringLiteral("提问次数"),
                                     QStringLiteral("答对次数"), QStringLiteral("正确率"),
                                     QStringLiteral("平均用时")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  chart_ = new DailyShareChart(this);
  chart_->setObjectName(QStringLiteral("dailyChart"));

  clearButton_ = new QPushButton(QStringLiteral("清除记录…"), this);
  clearButton_->setObjectName(QStringLiteral("clearButton"));
  connect(clearButton_, &QPushButton::clicked, this, &StudyRecordWindow::clear);
  auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  closeButton->setDefault(true);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(Heading(QStringLiteral("各音统计（点列名排序）"), this));
  left->addWidget(table_);
  auto* right = new QVBoxLayout;
  right->addWidget(
      Heading(QStringLiteral("每天的正确率（最近 %1 个练习日）").arg(kChartDays), this));
  right->addWidget(chart_, 1);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  // Clearing empties the study record only: its button is on the page that shows it.
  auto* clearRow = new QHBoxLayout;
  clearRow->addWidget(clearButton_);
  clearRow->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(closeButton);

  auto* notesPage = new QWidget(this);
  notesPage->setObjectName(QStringLiteral("notesPage"));
  notesPage->setAccessibleName(QStringLiteral("识谱记录"));
  auto* notes = new QVBoxLayout(notesPage);
  notes->addWidget(summary_);
  notes->addWidget(
      Heading(QStringLiteral("各音正确率：红色常错，绿色常对，键上数字是答对的百分比"), this));
  notes->addWidget(heatMap_);
  notes->addLayout(columns, 1);
  notes->addLayout(clearRow);

  auto* songsPage = new SongRecordPage(songLog, std::move(songTitle), this);
  songsPage->setObjectName(QStringLiteral("songsPage"));
  songsPage->setAccessibleName(QStringLiteral("乐曲记录"));

  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("recordPages"));
  pages->setAccessibleName(QStringLiteral("学习记录的分页"));
  pages->addTab(notesPage, QStringLiteral("识谱"));
  pages->addTab(songsPage, QStringLiteral("乐曲"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);

  showAnswers(record.answers);
  resize(sizeHint().width(), 640);
}

void StudyRecordWindow::showAnswers(const std::vector<RecordedAnswer>& answers) {
  const std::map<int, NoteStats> stats = StatsByNote(answers);
  if (answers.empty()) {
    summary_->setText(
        QStringLiteral("还没有学习记录。点一个测验按钮开始认谱练习，每次回答都会记在这里。"));
  } else {
    int right = 0;
    qint64 totalMs = 0;
    for (const RecordedAnswer& answer : answers) {
      right += answer.right ? 1 : 0;
      totalMs += answer.ms;
    }
    const auto count = static_cast<double>(answers.size());
    summary_->setText(QStringLiteral("共回答 %1 题，答对 %2 题，正确率 %3%，平均用时 %4。")
                          .arg(answers.size())
                          .arg(right)
                          .arg(std::lround(100 * right / count))
                          .arg(Seconds(static_cast<double>(totalMs) / count)));
  }
  heatMap_->setStats(stats);
  fillTable(stats);
  chart_->setDays(SharePerDay(answers, kChartDays));
  clearButton_->setEnabled(!answers.empty());
}

void StudyRecordWindow::fillTable(const std::map<int, NoteStats>& stats) {
  table_->setSortingEnabled(false);
  table_->setRowCount(static_cast<int>(stats.size()));
  int row = 0;
  for (const auto& [key, note] : stats) {
    const double share = note.asked == 0 ? 0.0 : static_cast<double>(note.right) / note.asked;
    const double averageMs = note.asked == 0 ? 0.0 : static_cast<double>(note.totalMs) / note.asked;
    auto* name = new NumberItem(NoteName(key), key);
    name->setTextAlignment(Qt::AlignCenter);
    table_->setItem(row, kName, name);
    table_->setItem(row, kAsked, new NumberItem(QString::number(note.asked), note.asked));
    table_->setItem(row, kRight, new NumberItem(QString::number(note.right), note.right));
    table_->setItem(row, kShare,
                    new NumberItem(QStringLiteral("%1%").arg(std::lround(100 * share)), share));
    table_->setItem(row, kTime, new NumberItem(Seconds(averageMs), averageMs));
    ++row;
  }
  table_->setSortingEnabled(true);
  // The notes missed most come first; a click on a column's name sorts by it.
  table_->sortItems(kShare, Qt::AscendingOrder);
}

void StudyRecordWindow::clear() {
  if (clearRecord_ && clearRecord_()) showAnswers({});
}

}  // namespace quellwyn::study
