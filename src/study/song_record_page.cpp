// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/song_record_page.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "study/record_widgets.h"
#include "study/song_pass_chart.h"

namespace quellwyn::study {
namespace {

// Groups the passes of a song log by song, lists the songs in a sortable table and shows the
// chosen song's passes in a chart. The constructor copies the passes into passesBySong_ and sorts
// them by time, and both the table and the chart read from that map. The table's order differs
// from the map's, so each row carries its song id, by which showChosenSong finds the passes again.
// The column values index the cells and must match the order of the header labels.
enum Column { kSong, kPasses, kBest, kLatest, kWhen, kColumnCount };

// Where a row keeps the song it stands for, whatever the order it is sorted in.
constexpr int kSongRole = Qt::UserRole + 1;

// Rounds a share to a whole percentage: 0.856 becomes "86%".
QString Percent(double accuracy) {
  return QStringLiteral("%1%").arg(std::lround(100 * accuracy));
}

}  // namespace

// Tries the title function first if one is set. An empty answer from it counts as unknown and
// falls through to the id itself, of which a path keeps only the part after the last slash:
// "music/a.mid" is shown as "a.mid".
QString SongShownAs(const QString& song, const SongTitle& title) {
  if (title) {
    const QString shown = title(song);
    if (!shown.isEmpty()) return shown;
  }
  if (song.contains(QLatin1Char('/'))) return QFileInfo(song).fileName();
  return song;
}

SongRecordPage::SongRecordPage(const songs::SongLog& log, SongTitle title, QWidget* parent)
    : QWidget(parent), title_(std::move(title)) {
  // The page keeps its own copies, so it does not need the log after construction. A song enters
  // the map only along with a pass, so no list in it is empty.
  for (const songs::SongPass& pass : log.passes) passesBySong_[pass.song].push_back(pass);
  // Oldest first by the time each pass ended; passes of the same time keep the log's order.
  for (auto& [song, passes] : passesBySong_) {
    std::stable_sort(
        passes.begin(), passes.end(),
        [](const songs::SongPass& a, const songs::SongPass& b) { return a.time < b.time; });
  }

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("songSummary"));
  summary_->setWordWrap(true);
  if (log.passes.empty()) {
    summary_->setText(
        QStringLiteral("还没有乐曲练习记录。打开一首乐曲练完一遍，成绩就会记在这里。"));
  } else {
    summary_->setText(QStringLiteral("共练习 %1 首乐曲，%2 遍。")
                          .arg(passesBySong_.size())
                          .arg(log.passes.size()));
  }

  table_ = new QTableWidget(0, kColumnCount, this);
  table_->setObjectName(QStringLiteral("songTable"));
  table_->setAccessibleName(QStringLiteral("各乐曲成绩"));
  table_->setHorizontalHeaderLabels({QStringLiteral("乐曲"), QStringLiteral("练习次数"),
                                     QStringLiteral("最好成绩"), QStringLiteral("最近成绩"),
                                     QStringLiteral("最近练习")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The numbers and the date as wide as they need; the titles take the rest.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(kSong, QHeaderView::Stretch);

  chartHeading_ = Heading({}, this);
  chartHeading_->setObjectName(QStringLiteral("songChartHeading"));
  chart_ = new SongPassChart(this);
  chart_->setObjectName(QStringLiteral("songChart"));

  auto* left = new QVBoxLayout;
  left->addWidget(Heading(QStringLiteral("各乐曲成绩（点列名排序，点一行看它每遍的成绩）"), this));
  left->addWidget(table_);
  auto* right = new QVBoxLayout;
  right->addWidget(chartHeading_);
  right->addWidget(chart_, 1);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addLayout(columns, 1);

  // The table is filled before the signal is connected, so filling and sorting do not run the
  // slot.
  fillTable();
  connect(table_, &QTableWidget::itemSelectionChanged, this, &SongRecordPage::showChosenSong);
  // Rows are already sorted here, so row 0 is the piece played last.
  if (table_->rowCount() > 0) table_->selectRow(0);
  // Called directly as well, because an empty table selects nothing and the heading would
  // otherwise stay blank.
  showChosenSong();
}

void SongRecordPage::fillTable() {
  // With sorting on, setting a cell in the sorted column could move its row at once, and the
  // remaining cells of that song would land in another row.
  table_->setSortingEnabled(false);
  table_->setRowCount(static_cast<int>(passesBySong_.size()));
  int row = 0;
  for (const auto& [song, passes] : passesBySong_) {
    // The last element is the newest because the constructor sorted each list by time.
    const songs::SongPass& latest = passes.back();
    double best = 0;
    for (const songs::SongPass& pass : passes) best = std::max(best, pass.accuracy);
    auto* name = new QTableWidgetItem(SongShownAs(song, title_));
    // The shown title may be the same for two songs, such as files of one name in different
    // folders, so the id is kept with the cell.
    name->setData(kSongRole, song);
    name->setToolTip(song);
    table_->setItem(row, kSong, name);
    const auto count = static_cast<double>(passes.size());
    table_->setItem(row, kPasses, new NumberItem(QString::number(passes.size()), count));
    // The sort key is the unrounded accuracy: 0.856 and 0.861 both read "86%" but still sort
    // apart.
    table_->setItem(row, kBest, new NumberItem(Percent(best), best));
    table_->setItem(row, kLatest, new NumberItem(Percent(latest.accuracy), latest.accuracy));
    // The date and hour as the learner lived them, where the pass was played.
    auto* when = new NumberItem(latest.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                static_cast<double>(latest.time.toMSecsSinceEpoch()));
    // Replaces the right alignment that NumberItem sets when it is built.
    when->setTextAlignment(Qt::AlignCenter);
    table_->setItem(row, kWhen, when);
    ++row;
  }
  table_->setSortingEnabled(true);
  // The piece played last comes first; a click on a column's name sorts by it.
  table_->sortItems(kWhen, Qt::DescendingOrder);
}

// Brings heading, accessible name and chart in line with the selected row. No selection and an id
// that is not in the map both end at end() and give the neutral heading with an empty chart.
void SongRecordPage::showChosenSong() {
  const QList<QTableWidgetItem*> chosen = table_->selectedItems();
  const auto found =
      chosen.isEmpty()
          ? passesBySong_.end()
          : passesBySong_.find(
                table_->item(chosen.front()->row(), kSong)->data(kSongRole).toString());
  if (found == passesBySong_.end()) {
    chartHeading_->setText(QStringLiteral("每遍的成绩"));
    chart_->setAccessibleName(QStringLiteral("每遍成绩图"));
    chart_->setPasses({});
    return;
  }
  const QString shown = SongShownAs(found->first, title_);
  chartHeading_->setText(QStringLiteral("《%1》每遍的成绩（左早右近）").arg(shown));
  chart_->setAccessibleName(QStringLiteral("《%1》每遍成绩图").arg(shown));
  // Passed by value: the chart gets a copy and the map keeps its list for the next time this row
  // is chosen.
  chart_->setPasses(found->second);
}

}  // namespace quellwyn::study
