// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/daily_share_chart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "study/note_heat_map.h"
#include "study/record_widgets.h"

namespace quellwyn::study {
namespace {

// Room for at least this many bars: a few days of practice get wide bars, yet not one as wide
// as the chart.
constexpr std::size_t kMinimumSlots = 10;

double Share(const DayShare& day) {
  return day.asked == 0 ? 0.0 : static_cast<double>(day.right) / day.asked;
}

}  // namespace

DailyShareChart::DailyShareChart(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("每天的正确率图"));
  setMinimumSize(300, 200);
}

void DailyShareChart::setDays(std::vector<DayShare> days) {
  days_ = std::move(days);
  // What the picture shows, for a screen reader: the last day and the share then.
  if (days_.empty()) {
    setAccessibleDescription(QStringLiteral("还没有练习"));
  } else {
    const DayShare& last = days_.back();
    setAccessibleDescription(QStringLiteral("%1 个练习日；最近一天 %2，正确率 %3%")
                                 .arg(days_.size())
                                 .arg(last.day.toString(QStringLiteral("M月d日")))
                                 .arg(std::lround(100 * Share(last))));
  }
  update();
}

QRect DailyShareChart::plotArea() const {
  return ChartPlotArea(rect());
}

double DailyShareChart::slotWidth() const {
  return static_cast<double>(plotArea().width()) /
         static_cast<double>(std::max(days_.size(), kMinimumSlots));
}

QRect DailyShareChart::barRect(std::size_t index) const {
  if (index >= days_.size()) return {};
  const QRect plot = plotArea();
  const double slot = slotWidth();
  const int barHeight = static_cast<int>(std::lround(plot.height() * Share(days_[index])));
  const int left =
      plot.left() + static_cast<int>(std::lround((static_cast<double>(index) + 0.15) * slot));
  const int width = std::max(2, static_cast<int>(std::lround(slot * 0.7)));
  return {left, plot.bottom() - barHeight + 1, width, barHeight};
}

void DailyShareChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!PaintChartGround(painter, *this, days_.empty())) return;
  const QRect plot = plotArea();

  // Labels too wide for their bar are written on every few bars only, counted back from the
  // newest day, which is always labelled.
  const double slot = slotWidth();
  const QFontMetrics metrics(painter.font());
  const int labelWidth = metrics.horizontalAdvance(QStringLiteral("12/30")) + 6;
  const auto every = static_cast<std::size_t>(std::max(1.0, std::ceil(labelWidth / slot)));
  for (std::size_t i = 0; i < days_.size(); ++i) {
    const QRect bar = barRect(i);
    painter.fillRect(bar, ShareColor(Share(days_[i])));
    if ((days_.size() - 1 - i) % every != 0) continue;
    painter.setPen(QColor(40, 40, 40));
    const int centre = bar.center().x();
    painter.drawText(QRect(centre - labelWidth / 2, bar.top() - 14, labelWidth, 12),
                     Qt::AlignCenter, QString::number(std::lround(100 * Share(days_[i]))));
    painter.drawText(QRect(centre - labelWidth / 2, plot.bottom() + 4, labelWidth, 12),
                     Qt::AlignCenter, days_[i].day.toString(QStringLiteral("M/d")));
  }
}

bool DailyShareChart::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  for (std::size_t i = 0; i < days_.size(); ++i) {
    const QRect bar = barRect(i);
    if (help->pos().x() < bar.left() || help->pos().x() > bar.right()) continue;
    const DayShare& day = days_[i];
    QToolTip::showText(help->globalPos(),
                       QStringLiteral("%1：答了 %2 题，答对 %3 题（%4%）")
                           .arg(day.day.toString(QStringLiteral("M月d日")))
                           .arg(day.asked)
                           .arg(day.right)
                           .arg(std::lround(100 * Share(day))),
                       this);
    return true;
  }
  QToolTip::hideText();
  return true;
}

}  // namespace quellwyn::study
