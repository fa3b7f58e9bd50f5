// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>
#include <map>

#include "study/study_record.h"

namespace quellwyn::study {

// The colour of a share right: red for none, through yellow, to green for all.
QColor ShareColor(double share);

// A keyboard drawn as a heat map of the record: each note asked is coloured by its share right,
// with the share in percent written on it; notes never asked keep their own colour. It shows
// whole octaves around every note the quiz asks (and any other note the record holds).
class NoteHeatMap final : public QWidget {
 public:
  explicit NoteHeatMap(QWidget* parent = nullptr);
  void setStats(std::map<int, NoteStats> stats);

  int lowKey() const { return lowKey_; }
  int highKey() const { return highKey_; }
  // Where a key is drawn, in the widget; empty for a key outside the range shown.
  QRect keyRect(int key) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int keyAt(QPoint position) const;
  std::map<int, NoteStats> stats_;
  int lowKey_ = 0;
  int highKey_ = 0;
};

}  // namespace quellwyn::study
