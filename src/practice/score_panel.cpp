// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/score_panel.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "study/note_heat_map.h"

namespace quellwyn::practice {

// Shows how a finished pass went: time and wrong notes in wait mode, otherwise accuracy, counts
// and a strip with one coloured cell per bar. Show creates the labels and the strip when first
// needed and Clear deletes them, so a null accuracy_ means there is no score, which Text relies
// on. Both widgets also put their content into words for screen readers.
BarStrip::BarStrip(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(18);
  setAccessibleName(QStringLiteral("各小节准确率"));
}

QColor BarStrip::ColorOf(double accuracy) {
  // The same scale as the study record's heat map, so a colour means one thing in the program.
  if (accuracy < 0) return {200, 200, 200};
  return study::ShareColor(accuracy);
}

void BarStrip::SetBars(std::vector<double> accuracy) {
  bars_ = std::move(accuracy);
  QStringList said;
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    // A negative accuracy marks a bar without a score: it gets the grey cell but no words. With
    // 0.5, -1 and 1, the text names bar 1 with 50 % and bar 3 with 100 %.
    if (bars_[i] < 0) continue;
    said << QStringLiteral("第%1小节 %2%").arg(i + 1).arg(std::lround(bars_[i] * 100));
  }
  setAccessibleDescription(said.join(QStringLiteral("，")));
  setToolTip(said.join(QLatin1Char('\n')));
  update();
}

void BarStrip::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (bars_.empty()) return;
  // The empty strip has returned by now, so this never divides by zero.
  const double width = static_cast<double>(this->width()) / static_cast<double>(bars_.size());
  for (std::size_t i = 0; i < bars_.size(); ++i) {
    const QRectF bar(static_cast<double>(i) * width, 0, width, height());
    // Cells wider than 4 pixels give up one as a gap: 20 bars on 100 pixels are drawn 4 wide,
    // while 50 bars get 2 each and touch.
    painter.fillRect(bar.adjusted(0, 0, width > 4 ? -1 : 0, 0), ColorOf(bars_[i]));
  }
}

QString MinutesAndSeconds(double seconds) {
  // Rounded before it is split, so 59.6 seconds reads 1:00 and not 0:60; 125.6 reads 2:06, and a
  // negative time 0:00.
  const long whole = std::lround(std::max(0.0, seconds));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

ScorePanel::ScorePanel(QWidget* parent) : QGroupBox(QStringLiteral("成绩"), parent) {
  setAccessibleName(QStringLiteral("成绩"));
  new QVBoxLayout(this);
  hide();
}

void ScorePanel::Show(const PassResult& result) {
  // The three widgets are made and deleted together, so testing one is enough.
  if (!accuracy_) {
    accuracy_ = new QLabel(this);
    QFont big = accuracy_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    accuracy_->setFont(big);
    counts_ = new QLabel(this);
    strip_ = new BarStrip(this);
    layout()->addWidget(accuracy_);
    layout()->addWidget(counts_);
    layout()->addWidget(strip_);
  }
  if (result.mode == songs::PracticeMode::kWait) {
    accuracy_->setText(QStringLiteral("用时 %1").arg(MinutesAndSeconds(result.seconds)));
    counts_->setText(QStringLiteral("错音 %1").arg(result.wrong));
    strip_->hide();
  } else {
    const songs::PassScore& score = result.score;
    accuracy_->setText(QStringLiteral("准确率 %1%").arg(std::lround(score.accuracy() * 100)));
    counts_->setText(QStringLiteral("准时 %1　偏早 %2　偏晚 %3\n漏弹 %4　错音 %5")
                         .arg(score.onTime)
                         .arg(score.early)
                         .arg(score.late)
                         .arg(score.missed)
                         .arg(score.wrong));
    strip_->SetBars(score.barAccuracy);
    strip_->show();
  }
  accuracy_->setAccessibleName(accuracy_->text());
  counts_->setAccessibleName(counts_->text());
  // Text() reads the labels, so they have to be filled first.
  setAccessibleDescription(Text());
  show();
}

void ScorePanel::Clear() {
  hide();
  // Deleting a null pointer does nothing, so Clear also works before any pass was shown.
  for (QWidget* shown : std::initializer_list<QWidget*>{accuracy_, counts_, strip_}) delete shown;
  accuracy_ = nullptr;
  counts_ = nullptr;
  strip_ = nullptr;
  setAccessibleDescription(QString());
}

QString ScorePanel::Text() const {
  if (!accuracy_) return {};
  return accuracy_->text() + QLatin1Char('\n') + counts_->text();
}

}  // namespace quellwyn::practice
