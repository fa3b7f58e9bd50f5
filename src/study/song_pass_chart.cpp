// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/song_pass_chart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>
#include <cstdlib>

#include "study/note_heat_map.h"
#include "study/record_widgets.h"

namespace quellwyn::study {
namespace {

// Draws the accuracy of a song's passes as joined points and answers tool tips about them.
// setPasses replaces the data and asks for a repaint; painting and hovering then both get their
// positions from pointOf, so the tip under the pointer belongs to the point drawn there. pointOf
// works from the widget's current size, so nothing has to be recomputed on a resize. The wording
// of a tip comes from describe, which uses the two naming functions for mode and hand.
constexpr int kPointRadius = 4;
// A tool tip answers for the point nearest the pointer within this many pixels across.
constexpr int kHoverReach = 8;

// Takes a share, not a percentage, and rounds to the nearest whole number: 0.856 gives 86.
int Percent(double accuracy) {
  return static_cast<int>(std::lround(100 * accuracy));
}

}  // namespace

QString ModeName(songs::PracticeMode mode) {
  switch (mode) {
    case songs::PracticeMode::kListen:
      return QStringLiteral("欣赏");
    case songs::PracticeMode::kWait:
      return QStringLiteral("等待");
    case songs::PracticeMode::kFollow:
      return QStringLiteral("跟弹");
  }
  // Reached only by a value that is none of the enumerators above; the name is then empty.
  return {};
}

QString HandsName(songs::Hands hands) {
  switch (hands) {
    case songs::Hands::kBoth:
      return QStringLiteral("双手");
    case songs::Hands::kRight:
      return QStringLiteral("右手");
    case songs::Hands::kLeft:
      return QStringLiteral("左手");
  }
  return {};
}

SongPassChart::SongPassChart(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("每遍成绩图"));
  setMinimumSize(300, 200);
  // Goes through the setter so that the accessible description is already filled in for a chart
  // without data.
  setPasses({});
}

void SongPassChart::setPasses(std::vector<songs::SongPass> passes) {
  passes_ = std::move(passes);
  // What the picture shows, for a screen reader: how many passes, the last and the best.
  if (passes_.empty()) {
    setAccessibleDescription(QStringLiteral("还没有练习"));
  } else {
    double best = 0;
    for (const songs::SongPass& pass : passes_) best = std::max(best, pass.accuracy);
    setAccessibleDescription(QStringLiteral("%1 遍；最近一遍 %2%，最好 %3%")
                                 .arg(passes_.size())
                                 .arg(Percent(passes_.back().accuracy))
                                 .arg(Percent(best)));
  }
  update();
}

QRect SongPassChart::plotArea() const {
  return ChartPlotArea(rect());
}

// Spreads the passes evenly by index, not by date. In a chart 420 by 260 the inset plot runs from
// x 44 to 407, so four passes stand at 44, 165, 286 and 407. The plot's bottom is 235 and its
// height 218, so an accuracy of 1.0 gives y 18 and 0 gives 235; values outside 0 to 1 are held at
// these edges.
std::optional<QPoint> SongPassChart::pointOf(std::size_t index) const {
  if (index >= passes_.size()) return std::nullopt;
  // Inset by a point's radius, so the first and last points are whole.
  const QRect plot = plotArea().adjusted(kPointRadius, 0, -kPointRadius, 0);
  // A single pass goes in the middle; the general formula would divide by zero for it.
  const double x = passes_.size() == 1 ? plot.center().x()
                                       : plot.left() + static_cast<double>(plot.width() - 1) *
                                                           static_cast<double>(index) /
                                                           static_cast<double>(passes_.size() - 1);
  const double y =
      plot.bottom() - (plot.height() - 1) * std::clamp(passes_[index].accuracy, 0.0, 1.0);
  return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

QString SongPassChart::describe(std::size_t index) const {
  if (index >= passes_.size()) return {};
  const songs::SongPass& pass = passes_[index];
  // Each arg fills the lowest marker still open, so the calls must stay in the order of the
  // numbers. The pass number shown counts from 1.
  return QStringLiteral("第 %1 遍，%2：%3，%4，速度 %5%，成绩 %6%")
      .arg(index + 1)
      .arg(pass.time.toString(QStringLiteral("M月d日 HH:mm")))
      .arg(ModeName(pass.mode))
      .arg(HandsName(pass.hand))
      .arg(pass.tempo)
      .arg(Percent(pass.accuracy));
}

void SongPassChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Past this return there is at least one pass, which the size() - 1 below relies on, since the
  // size is unsigned.
  if (!PaintChartGround(painter, *this, passes_.empty())) return;
  const QRect plot = plotArea();

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath line;
  for (std::size_t i = 0; i < passes_.size(); ++i) {
    const QPoint point = *pointOf(i);
    if (i == 0) {
      line.moveTo(point);
    } else {
      line.lineTo(point);
    }
  }
  // The line comes before the points so that they cover it, and before a brush is set so that the
  // path is stroked but not filled.
  painter.setPen(QPen(QColor(90, 110, 160), 1.5));
  painter.drawPath(line);
  for (std::size_t i = 0; i < passes_.size(); ++i) {
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(ShareColor(passes_[i].accuracy));
    painter.drawEllipse(*pointOf(i), kPointRadius, kPointRadius);
  }

  // Pass numbers under the points, on every few where they would crowd: the newest always.
  const QFontMetrics metrics(painter.font());
  const int labelWidth = metrics.horizontalAdvance(QStringLiteral("999")) + 6;
  const double spacing = passes_.size() < 2 ? plot.width()
                                            : static_cast<double>(plot.width()) /
                                                  static_cast<double>(passes_.size() - 1);
  // Labels 24 pixels wide on points 12.4 apart give 24 / 12.4 = 1.94, rounded up to every 2nd
  // pass. The lower bound of 1 keeps the step usable as a divisor when there is ample room.
  const auto every = static_cast<std::size_t>(std::max(1.0, std::ceil(labelWidth / spacing)));
  painter.setPen(QColor(40, 40, 40));
  for (std::size_t i = 0; i < passes_.size(); ++i) {
    // Counted back from the newest pass: with 31 passes and a step of 2, the numbers 31, 29, 27
    // and so on down to 1 are drawn.
    if ((passes_.size() - 1 - i) % every != 0) continue;
    const int centre = pointOf(i)->x();
    painter.drawText(QRect(centre - labelWidth / 2, plot.bottom() + 4, labelWidth, 12),
                     Qt::AlignCenter, QString::number(i + 1));
  }
}

bool SongPassChart::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  std::optional<std::size_t> nearest;
  // One more than the reach, so with the strict comparison below a distance of 8 still counts and
  // 9 does not. At equal distances the earlier pass keeps the tip.
  int nearestDistance = kHoverReach + 1;
  for (std::size_t i = 0; i < passes_.size(); ++i) {
    // Only the horizontal distance counts, so the pointer may be anywhere above or below the
    // point.
    const int distance = std::abs(pointOf(i)->x() - help->pos().x());
    if (distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  if (nearest) {
    QToolTip::showText(help->globalPos(), describe(*nearest), this);
  } else {
    QToolTip::hideText();
  }
  return true;
}

}  // namespace quellwyn::study
