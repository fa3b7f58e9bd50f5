// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <vector>

#include "practice/practice_controller.h"

namespace quellwyn::practice {

// The bars of a pass side by side, each coloured from red (none right) to green (all right); a
// bar without notes of the hand stays grey. A screen reader reads each bar's share.
class BarStrip final : public QWidget {
  Q_OBJECT
 public:
  explicit BarStrip(QWidget* parent = nullptr);
  void SetBars(std::vector<double> accuracy);
  static QColor ColorOf(double accuracy);
  QSize sizeHint() const override { return {240, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> bars_;
};

// 成绩: what a pass came to. 跟弹 shows 准确率 and the counts of each verdict with the strip of
// bars; 等待 shows the time it took and the wrong keys.
class ScorePanel final : public QGroupBox {
  Q_OBJECT
 public:
  // Hidden and empty until a pass is shown: a label with nothing to say would read as the
  // panel's title to a screen reader.
  explicit ScorePanel(QWidget* parent = nullptr);
  void Show(const PassResult& result);
  // Hidden and empty again, for a new piece.
  void Clear();
  // What the panel says, as one text: what a screen reader reads and a test compares.
  QString Text() const;

 private:
  QLabel* accuracy_ = nullptr;
  QLabel* counts_ = nullptr;
  BarStrip* strip_ = nullptr;
};

// 用时 as the panel writes it: "1:05".
QString MinutesAndSeconds(double seconds);

}  // namespace quellwyn::practice
