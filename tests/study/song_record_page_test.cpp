// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/song_record_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

#include "study/note_heat_map.h"
#include "study/song_pass_chart.h"
#include "study/study_record_window.h"

namespace quellwyn::study {
namespace {

using songs::Hands;
using songs::PracticeMode;
using songs::SongPass;

// Builds one pass from the few values a test cares about; the hour, the zone and the 20 notes are
// the same for each. The offset is a fixed eight hours rather than the machine's own zone, and the
// texts expected below spell out this 19:00.
SongPass Pass(const char* song, int day, double accuracy, PracticeMode mode = PracticeMode::kFollow,
              Hands hand = Hands::kBoth, int tempo = 100) {
  // Designated initialisers have to follow the order in which SongPass declares its fields.
  return {.time = QDateTime(QDate(2027, 1, day), QTime(19, 0), QTimeZone(8 * 3600)),
          .song = QString::fromUtf8(song),
          .mode = mode,
          .hand = hand,
          .tempo = tempo,
          .notes = 20,
          .accuracy = accuracy};
}

// 小星星 three times (the log written out of time order once), a learner's own file once, the
// latest of all, and 小步舞曲 once.
songs::SongLog SmallLog() {
  // The third and fourth lines are the ones out of order: day 3 stands before day 2. Code that
  // took the last twinkle line for the latest pass would report 90% instead of 70%.
  return {.passes = {Pass("twinkle", 1, 0.5, PracticeMode::kFollow, Hands::kRight, 75),
                     Pass("minuet", 2, 1.0),
                     Pass("twinkle", 3, 0.7, PracticeMode::kFollow, Hands::kLeft, 50),
                     Pass("twinkle", 2, 0.9, PracticeMode::kWait, Hands::kBoth, 100),
                     Pass("/home/学生/乐曲/欢乐颂.mid", 4, 0.6)},
          .damagedLines = 0};
}

// Stands in for the songbook: an empty string means it has no title for this song, and the name
// shown then has to come from the id or path itself.
QString Titles(const QString& song) {
  if (song == QStringLiteral("twinkle")) return QStringLiteral("小星星");
  if (song == QStringLiteral("minuet")) return QStringLiteral("小步舞曲");
  return {};
}

// Each test gets a fresh window over SmallLog with an empty note record. The helpers look widgets
// up by object name on each call and dereference the result, so a widget's name and type must stay
// in step with the strings here.
struct SongRecordPageTest : ::testing::Test {
  StudyRecordWindow window{StudyRecord{}, SmallLog(), Titles, [] { return false; }};
  QTableWidget& table() { return *window.findChild<QTableWidget*>(QStringLiteral("songTable")); }
  SongPassChart& chart() { return *window.findChild<SongPassChart*>(QStringLiteral("songChart")); }
  // One string per row, cells joined by a bar, in the order now on screen, so a comparison checks
  // content and sorting at once. Every cell must hold an item.
  QStringList rows() {
    QStringList rows;
    for (int r = 0; r < table().rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < table().columnCount(); ++c) cells << table().item(r, c)->text();
      rows << cells.join(u'|');
    }
    return rows;
  }
  // Selects by the text in the first column, because sorting moves rows. When nothing matches, the
  // earlier selection stays.
  void choose(const QString& shown) {
    for (int r = 0; r < table().rowCount(); ++r) {
      if (table().item(r, 0)->text() == shown) table().selectRow(r);
    }
  }
  // Collects points until pointOf gives an empty optional. The vector's size is the next index to
  // ask for, so the result's length is also the number of points on the chart.
  std::vector<QPoint> points() {
    std::vector<QPoint> points;
    while (const std::optional<QPoint> point = chart().pointOf(points.size()))
      points.push_back(*point);
    return points;
  }
  void SetUp() override {
    // The window is shown and the songs' page brought to the front first, since the tests use real
    // positions: header sections, chart points, grabbed pixels.
    window.show();
    window.findChild<QTabWidget*>(QStringLiteral("recordPages"))->setCurrentIndex(1);
  }
};

TEST_F(SongRecordPageTest, TheSecondPageIsTheSongsBesideTheNotesPage) {
  const auto& pages = *window.findChild<QTabWidget*>(QStringLiteral("recordPages"));
  // Must stop the test on failure, as widget(1) is dereferenced below.
  ASSERT_EQ(pages.count(), 2);
  EXPECT_EQ(pages.tabText(0), QStringLiteral("识谱"));
  EXPECT_EQ(pages.tabText(1), QStringLiteral("乐曲"));
  EXPECT_FALSE(pages.accessibleName().isEmpty());
  EXPECT_FALSE(pages.widget(0)->accessibleName().isEmpty());
  EXPECT_FALSE(pages.widget(1)->accessibleName().isEmpty());
  // The notes' table, map and chart are on the first page, the songs' on the second.
  EXPECT_TRUE(pages.widget(0)->isAncestorOf(window.findChild<QTableWidget*>("noteTable")));
  EXPECT_TRUE(pages.widget(0)->isAncestorOf(window.findChild<NoteHeatMap*>("heatMap")));
  EXPECT_TRUE(pages.widget(1)->isAncestorOf(&table()));
  EXPECT_TRUE(pages.widget(1)->isAncestorOf(&chart()));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("songSummary"))->text(),
            QStringLiteral("共练习 3 首乐曲，5 遍。"));
}

TEST_F(SongRecordPageTest, ARowPerPieceLatestFirstEachColumnSortingByItsNumber) {
  EXPECT_EQ(table().accessibleName(), QStringLiteral("各乐曲成绩"));
  QStringList headers;
  for (int c = 0; c < table().columnCount(); ++c)
    headers << table().horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers, (QStringList{QStringLiteral("乐曲"), QStringLiteral("练习次数"),
                                  QStringLiteral("最好成绩"), QStringLiteral("最近成绩"),
                                  QStringLiteral("最近练习")}));
  // A songbook piece by its title, a file by its name; the latest pass by time, not by line.
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("欢乐颂.mid|1|60%|60%|2027-01-04 19:00"),
                                 QStringLiteral("小星星|3|90%|70%|2027-01-03 19:00"),
                                 QStringLiteral("小步舞曲|1|100%|100%|2027-01-02 19:00")}));
  // The cell shows only the file name, so the full path is kept in the tool tip.
  EXPECT_EQ(table().item(0, 0)->toolTip(), QStringLiteral("/home/学生/乐曲/欢乐颂.mid"));

  // The percentage cases tell sorting by number from sorting by text: as text, "100%" would come
  // before "60%" going up, and "90%" would come first going down. Column 1 is tried only
  // downwards, because two pieces tie at one pass.
  struct Case {
    int column;
    Qt::SortOrder order;
    QString first;
  } cases[] = {
      {1, Qt::DescendingOrder, QStringLiteral("小星星")},
      {2, Qt::AscendingOrder, QStringLiteral("欢乐颂.mid")},
      {2, Qt::DescendingOrder, QStringLiteral("小步舞曲")},  // "100%" above "90%"
      {3, Qt::AscendingOrder, QStringLiteral("欢乐颂.mid")},
      {4, Qt::AscendingOrder, QStringLiteral("小步舞曲")},
  };
  for (const Case& c : cases) {
    table().sortItems(c.column, c.order);
    EXPECT_EQ(table().item(0, 0)->text(), c.first) << c.column;
  }
  const QHeaderView& header = *table().horizontalHeader();
  // Clicks 5 pixels inside the left edge of the best-result column.
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                    QPoint(header.sectionViewportPosition(2) + 5, header.height() / 2));
  // Which way the first click sorts is left open. The best results, 60%, 90% and 100%, all differ,
  // so turning the order round must change the top row.
  const QString first = table().item(0, 0)->text();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                    QPoint(header.sectionViewportPosition(2) + 5, header.height() / 2));
  EXPECT_NE(table().item(0, 0)->text(), first) << "a second click turns the order round";
}

TEST_F(SongRecordPageTest, TheChartShowsTheChosenPiecesPassesOldestLeft) {
  ASSERT_EQ(points().size(), 1u) << "the latest piece is chosen at first";
  EXPECT_NE(chart().accessibleName().indexOf(QStringLiteral("欢乐颂.mid")), -1);

  // Sorted first, so the row chosen is found by what it shows, not where it stood.
  table().sortItems(0, Qt::AscendingOrder);
  choose(QStringLiteral("小星星"));
  const std::vector<QPoint> p = points();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_LT(p[0].x(), p[1].x());
  EXPECT_LT(p[1].x(), p[2].x());
  // Days 1, 2 and 3: 50 %, 90 %, 70 %; higher is better.
  EXPECT_LT(p[1].y(), p[2].y());
  // Pixel y grows downwards, so a better pass has the smaller y.
  EXPECT_LT(p[2].y(), p[0].y());
  // The rise from 50% to 90% should be twice that from 50% to 70%, whatever the chart's height;
  // the tolerance leaves room for rounding to whole pixels.
  EXPECT_NEAR(static_cast<double>(p[0].y() - p[1].y()) / (p[0].y() - p[2].y()), 0.4 / 0.2, 0.1);
  EXPECT_NE(chart().accessibleName().indexOf(QStringLiteral("小星星")), -1);
  EXPECT_EQ(chart().accessibleDescription(), QStringLiteral("3 遍；最近一遍 70%，最好 90%"));
  EXPECT_NE(window.findChild<QLabel*>(QStringLiteral("songChartHeading"))
                ->text()
                .indexOf(QStringLiteral("小星星")),
            -1);

  // Each point is drawn where it is said to be, in the colour of its accuracy.
  const QImage picture = chart().grab().toImage();
  // Points are in logical pixels, the picture in device pixels: at a ratio of 2, x = 100 is read
  // at 200.
  const double scale = static_cast<double>(picture.width()) / chart().width();
  for (std::size_t i = 0; i < p.size(); ++i) {
    const QColor drawn =
        picture.pixelColor(static_cast<int>(p[i].x() * scale), static_cast<int>(p[i].y() * scale));
    // Accuracies in time order, matching the points, not in the order of the log.
    const QColor expected = ShareColor(std::array{0.5, 0.9, 0.7}[i]);
    EXPECT_NEAR(drawn.red(), expected.red(), 8) << i;
    EXPECT_NEAR(drawn.green(), expected.green(), 8) << i;
  }

  choose(QStringLiteral("小步舞曲"));
  EXPECT_EQ(points().size(), 1u);
  EXPECT_EQ(chart().accessibleDescription(), QStringLiteral("1 遍；最近一遍 100%，最好 100%"));
}

TEST_F(SongRecordPageTest, APointsToolTipTellsItsPassesModeHandAndTempo) {
  choose(QStringLiteral("小星星"));
  const std::vector<QPoint> p = points();
  ASSERT_EQ(p.size(), 3u);
  // Passes are numbered from 1 in time order, while describe counts from 0.
  const QString expected[] = {
      QStringLiteral("第 1 遍，1月1日 19:00：跟弹，右手，速度 75%，成绩 50%"),
      QStringLiteral("第 2 遍，1月2日 19:00：等待，双手，速度 100%，成绩 90%"),
      QStringLiteral("第 3 遍，1月3日 19:00：跟弹，左手，速度 50%，成绩 70%"),
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(chart().describe(i), expected[i]);
    // A pointer a little beside the point still asks for it.
    const QPoint at = p[i] + QPoint(3, -20);
    // Sending the event directly skips the hover delay, so the tip's text can be read at once.
    QHelpEvent help(QEvent::ToolTip, at, chart().mapToGlobal(at));
    QApplication::sendEvent(&chart(), &help);
    EXPECT_EQ(QToolTip::text(), expected[i]) << i;
  }
  // The tool tip is shared by the whole application and would otherwise outlast this test.
  QToolTip::hideText();
}

TEST(SongRecordPage, AWindowWithoutPassesSaysSo) {
  // This constructor takes neither a log nor titles, so even index 0 has no point.
  StudyRecordWindow window{StudyRecord{}, [] { return false; }};
  window.show();
  EXPECT_EQ(window.findChild<QTableWidget*>(QStringLiteral("songTable"))->rowCount(), 0);
  EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("songSummary"))
                  ->text()
                  .startsWith(QStringLiteral("还没有乐曲练习记录")));
  const auto& chart = *window.findChild<SongPassChart*>(QStringLiteral("songChart"));
  EXPECT_FALSE(chart.pointOf(0));
  EXPECT_EQ(chart.accessibleDescription(), QStringLiteral("还没有练习"));
}

TEST(SongShownAs, TheSongbooksTitleElseTheFilesNameElseTheId) {
  // The same path is tried with and without a title lookup: an empty answer and a null function
  // must lead to the same file name. An id without a slash falls through to itself.
  struct Case {
    const char* song;
    SongTitle title;
    const char* shown;
  } cases[] = {
      {"twinkle", Titles, "小星星"},
      {"/home/学生/乐曲/欢乐颂.mid", Titles, "欢乐颂.mid"},
      {"/home/学生/乐曲/欢乐颂.mid", nullptr, "欢乐颂.mid"},
      {"gone", Titles, "gone"},  // an id the songbook no longer has
      {"twinkle", nullptr, "twinkle"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SongShownAs(QString::fromUtf8(c.song), c.title), QString::fromUtf8(c.shown))
        << c.song;
  }
}

}  // namespace
}  // namespace quellwyn::study
