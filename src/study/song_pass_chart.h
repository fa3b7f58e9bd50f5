// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "songs/song_log.h"

namespace quellwyn::study {

// The accuracy of each pass of one piece, oldest on the left, as points joined by a line, 0 to
// 100 %; a point's tool tip tells its pass: when, which mode, which hand, how fast and how well.
class SongPassChart final : public QWidget {
 public:
  explicit SongPassChart(QWidget* parent = nullptr);
  // `passes` oldest first.
  void setPasses(std::vector<songs::SongPass> passes);
  // Where a pass's point is drawn; none for a pass not shown.
  std::optional<QPoint> pointOf(std::size_t index) const;
  // What a pass's tool tip says.
  QString describe(std::size_t index) const;
  QSize sizeHint() const override { return {420, 260}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect plotArea() const;
  std::vector<songs::SongPass> passes_;
};

// How the learner reads a pass's mode and hand: 欣赏, 等待, 跟弹; 双手, 右手, 左手.
QString ModeName(songs::PracticeMode mode);
QString HandsName(songs::Hands hands);

}  // namespace quellwyn::study
