// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/record_widgets.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace quellwyn::study {

// Supplies what the record pages share: table cells that keep a number beside their text, bold
// labels, and the percentage ground beneath a chart. A cell stores its number under Qt::UserRole
// when built and operator< reads it back from there, so both must keep to the same role. The
// ground takes its rectangle from ChartPlotArea, which a chart also calls to place its points on
// the same scale.
NumberItem::NumberItem(const QString& text, double sortKey) : QTableWidgetItem(text) {
  setData(Qt::UserRole, sortKey);
  setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

bool NumberItem::operator<(const QTableWidgetItem& other) const {
  return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
}

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

QRect ChartPlotArea(const QRect& rect) {
  constexpr int kLeftMargin = 40;
  constexpr int kRightMargin = 8;
  constexpr int kTopMargin = 18;
  constexpr int kBottomMargin = 24;
  return rect.adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

bool PaintChartGround(QPainter& painter, const QWidget& chart, bool empty) {
  painter.fillRect(chart.rect(), Qt::white);
  const QRect plot = ChartPlotArea(chart.rect());
  QFont small = chart.font();
  small.setPixelSize(10);
  painter.setFont(small);
  for (int percent : {0, 50, 100}) {
    // Measured upwards from the plot's bottom: in a plot 200 pixels high, 50 % lies 100 pixels
    // above it.
    const int y = plot.bottom() - static_cast<int>(std::lround(plot.height() * percent / 100.0));
    painter.setPen(percent == 0 ? QColor(96, 96, 96) : QColor(220, 220, 220));
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(QColor(80, 80, 80));
    painter.drawText(QRect(0, y - 7, plot.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1%").arg(percent));
  }
  if (empty) painter.drawText(plot, Qt::AlignCenter, QStringLiteral("还没有练习"));
  return !empty;
}

}  // namespace quellwyn::study
