// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableWidgetItem>

class QLabel;
class QPainter;
class QRect;
class QWidget;

// What the pages of the window 学习记录 share: cells that sort by their number, bold headings,
// and the 0-50-100 % scale of their charts.
namespace quellwyn::study {

// A cell that sorts by the number behind its text ("80%" after "9%").
class NumberItem final : public QTableWidgetItem {
 public:
  NumberItem(const QString& text, double sortKey);
  bool operator<(const QTableWidgetItem& other) const override;
};

QLabel* Heading(const QString& text, QWidget* parent);

// Where a chart of the window draws its plot inside `rect`: room on the left for the scale's
// labels and below for a row of labels.
QRect ChartPlotArea(const QRect& rect);

// What every chart of the window draws first: a white ground, lines at 0, 50 and 100 % across
// the plot labelled on its left, and "还没有练习" when there is nothing to show. Leaves the
// chart's small font set; false when there is nothing more to draw.
bool PaintChartGround(QPainter& painter, const QWidget& chart, bool empty);

}  // namespace quellwyn::study
