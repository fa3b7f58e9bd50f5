// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <vector>

#include "study/study_record.h"

namespace quellwyn::study {

// A bar for each day of practice: the share right that day, 0 to 100 %, with the date under
// it and the share above it (on every few bars where bars are too narrow for them; a bar's tool
// tip always tells its day).
class DailyShareChart final : public QWidget {
 public:
  explicit DailyShareChart(QWidget* parent = nullptr);
  void setDays(std::vector<DayShare> days);
  // Where a day's bar is drawn; empty for a day not shown.
  QRect barRect(std::size_t index) const;
  QSize sizeHint() const override { return {420, 260}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect plotArea() const;
  double slotWidth() const;
  std::vector<DayShare> days_;
};

}  // namespace quellwyn::study
