// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/study_record_window.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

#include "study/daily_share_chart.h"
#include "study/note_heat_map.h"

namespace quellwyn::study {
namespace {

// Drives a study record window built on eight fixed answers and compares what it shows with
// figures worked out from them. The fixture gives each test a fresh window, already shown, and the
// tests reach its table, summary, heat map, chart and button by object name. The same answers feed
// all the views, so changing one alters the expected rows, totals, colours and bars alike.
// Clearing goes through a callback that counts its calls and returns a flag the test sets.
RecordedAnswer Answer(int day, int asked, bool right, qint64 ms) {
  // The fixed offset of eight hours ties each answer to the same instant on any machine. A wrong
  // answer is recorded as the next key up, so a miss on 39 is stored as 40.
  return {.time = QDateTime(QDate(2026, 12, day), QTime(19, 0), QTimeZone(8 * 3600)),
          .set = 0,
          .asked = asked,
          .answered = right ? asked : asked + 1,
          .right = right,
          .ms = ms};
}

// C4 (39) missed 3 times in 4, A4 (48) right both times, C♯4 (40) right once in 2; two days.
StudyRecord SmallRecord() {
  return {.answers = {Answer(12, 39, false, 2000), Answer(12, 39, false, 3000),
                      Answer(12, 48, true, 1000), Answer(13, 39, true, 1000),
                      Answer(13, 39, false, 2000), Answer(13, 48, true, 800),
                      Answer(13, 40, true, 1500), Answer(13, 40, false, 2500)},
          .damagedLines = 0};
}

struct StudyRecordWindowTest : ::testing::Test {
  // Both fields stand before the window because members are initialised in order and the window's
  // callback uses them through this.
  int asked = 0;
  bool clearAnswer = false;
  StudyRecordWindow window{SmallRecord(), [this] {
                             ++asked;
                             return clearAnswer;
                           }};
  QTableWidget& table() { return *window.findChild<QTableWidget*>(QStringLiteral("noteTable")); }
  // Reads the cells in the rows' present order, so the result shows how the table is sorted at the
  // moment of the call.
  QStringList column(int c) {
    QStringList cells;
    for (int r = 0; r < table().rowCount(); ++r) cells << table().item(r, c)->text();
    return cells;
  }
  QString summary() { return window.findChild<QLabel*>(QStringLiteral("summary"))->text(); }
  void SetUp() override { window.show(); }
};

TEST_F(StudyRecordWindowTest, TheTableHasARowPerNoteAskedWeakestFirst) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("学习记录"));
  ASSERT_EQ(table().columnCount(), 5);
  QStringList headers;
  for (int c = 0; c < 5; ++c) headers << table().horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers, (QStringList{QStringLiteral("音名"), QStringLiteral("提问次数"),
                                  QStringLiteral("答对次数"), QStringLiteral("正确率"),
                                  QStringLiteral("平均用时")}));
  ASSERT_EQ(table().rowCount(), 3);
  EXPECT_EQ(column(0),
            (QStringList{QStringLiteral("C4"), QStringLiteral("C♯4"), QStringLiteral("A4")}));
  EXPECT_EQ(column(1),
            (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("2")}));
  EXPECT_EQ(column(2),
            (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(column(3),
            (QStringList{QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%")}));
  // C4 took 2, 3, 1 and 2 seconds, a mean of 2.0; A4 took 1.0 and 0.8, a mean of 0.9.
  EXPECT_EQ(column(4), (QStringList{QStringLiteral("2.0 秒"), QStringLiteral("2.0 秒"),
                                    QStringLiteral("0.9 秒")}));
  // 13.8 seconds over 8 answers make 1.725, shown as 1.7.
  EXPECT_EQ(summary(), QStringLiteral("共回答 8 题，答对 4 题，正确率 50%，平均用时 1.7 秒。"));
}

// As text, "100%" would come before "25%" and "50%", and A4 before C4, so a sort on the cell text
// would fail here.
TEST_F(StudyRecordWindowTest, EachColumnSortsByItsNumberNotItsText) {
  struct Case {
    int column;
    Qt::SortOrder order;
    QStringList names;
  } cases[] = {
      {0, Qt::AscendingOrder, {"C4", "C♯4", "A4"}},  // by key, not by text
      {0, Qt::DescendingOrder, {"A4", "C♯4", "C4"}},
      {1, Qt::DescendingOrder, {"C4", "C♯4", "A4"}},  // 4 asked first
      {3, Qt::DescendingOrder, {"A4", "C♯4", "C4"}},  // "100%" above "50%"
      {4, Qt::AscendingOrder, {"A4", "C4", "C♯4"}},   // 0.9 s first
  };
  for (const Case& c : cases) {
    table().sortItems(c.column, c.order);
    // Ties keep no promised order: only the names that differ in their key are compared.
    const QStringList names = column(0);
    // C♯4 and A4 were both asked twice, and C4 and C♯4 both average 2.0 seconds, so in these two
    // columns only the first name is certain.
    if (c.column == 4 || c.column == 1) {
      EXPECT_EQ(names.front(), c.names.front()) << c.column;
    } else {
      EXPECT_EQ(names, c.names) << c.column;
    }
  }
  // A click on a column's name sorts by it.
  const QHeaderView& header = *table().horizontalHeader();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                    QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
  // The direction of the first click is left open; C4 and A4 lie at opposite ends by key, so the
  // turn must change the first row.
  const QString first = column(0).front();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                    QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
  EXPECT_NE(column(0).front(), first) << "a second click turns the order round";
}

TEST_F(StudyRecordWindowTest, TheHeatMapColoursEachNoteAskedFromRedToGreen) {
  auto& map = *window.findChild<NoteHeatMap*>(QStringLiteral("heatMap"));
  EXPECT_LE(map.lowKey(), 15);
  EXPECT_GE(map.highKey(), 68);
  const QImage picture = map.grab().toImage();
  // The colour a little above the share written on the key.
  auto colourOf = [&](int key) {
    // Scales widget coordinates to picture pixels, since the grab is larger than the widget on a
    // high-density screen: at a ratio of 2, x = 100 reads pixel 200.
    const QRect r = map.keyRect(key);
    return picture.pixelColor(r.center().x() * picture.width() / map.width(),
                              (r.top() + 12) * picture.height() / map.height());
  };
  const QColor weak = colourOf(39), half = colourOf(40), strong = colourOf(48);
  EXPECT_GT(weak.red(), weak.green() + 40) << "25% is red";
  EXPECT_GT(strong.green(), strong.red() + 40) << "100% is green";
  EXPECT_NEAR(half.red(), half.green(), 40) << "50% is yellow";
  EXPECT_EQ(colourOf(41), QColor(Qt::white)) << "a note never asked stays white";
  EXPECT_EQ(colourOf(42), QColor(Qt::black)) << "and a black one black";
}

TEST_F(StudyRecordWindowTest, TheChartHasABarPerDayAsHighAsItsShare) {
  auto& chart = *window.findChild<DailyShareChart*>(QStringLiteral("dailyChart"));
  const QRect first = chart.barRect(0), second = chart.barRect(1);
  // Stops here if the second bar is empty, since its height is a divisor below.
  ASSERT_FALSE(second.isEmpty());
  EXPECT_TRUE(chart.barRect(2).isEmpty()) << "two days of practice";
  // 1 in 3 on the 12th, 3 in 5 on the 13th.
  EXPECT_NEAR(static_cast<double>(first.height()) / second.height(), (1.0 / 3) / (3.0 / 5), 0.05);
  EXPECT_EQ(first.bottom(), second.bottom());
  EXPECT_LT(first.right(), second.left());
}

TEST_F(StudyRecordWindowTest, ClearingAsksFirstAndEmptiesTheWindowOnlyWhenDone) {
  auto& clearButton = *window.findChild<QPushButton*>(QStringLiteral("clearButton"));
  clearButton.click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(table().rowCount(), 3) << "not cleared: all is shown as before";

  // The callback reads the flag at each call, so the same window now gets a yes.
  clearAnswer = true;
  clearButton.click();
  EXPECT_EQ(table().rowCount(), 0);
  EXPECT_TRUE(summary().startsWith(QStringLiteral("还没有学习记录")));
  EXPECT_FALSE(clearButton.isEnabled()) << "nothing left to clear";
  EXPECT_TRUE(
      window.findChild<DailyShareChart*>(QStringLiteral("dailyChart"))->barRect(0).isEmpty());
}

}  // namespace
}  // namespace quellwyn::study
