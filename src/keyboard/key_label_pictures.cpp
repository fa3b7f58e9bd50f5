// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_label_pictures.h"

#include <QPainter>

#include "keyboard/key_geometry.h"

namespace quellwyn::keyboard {

// Cuts a label strip into cells and serves them by white-key rank. The constructor stores the
// cells through LabelCell; Picture and Face both fetch theirs through Cell, and pass a missing
// cell on as a null result.
QImage LabelCell(const QImage& strip, int k) {
  const QRect cell(k * kLabelCellWidth, 0, kLabelCellWidth, strip.height());
  if (k < 0 || strip.isNull() || !strip.rect().contains(cell)) return {};
  return strip.copy(cell);
}

QRect CentredPictureRect(QSize face, QSize picture) {
  // A 6 x 115 label on a 17 x 121 face lands at (5, 3), leaving 6 columns on the right.
  return {QPoint((face.width() - picture.width()) / 2, (face.height() - picture.height()) / 2),
          picture};
}

KeyLabelPictures::KeyLabelPictures(const QImage& strip) {
  cells_.reserve(kWhiteKeyCount);
  // Null cells are stored too, so that a cell's position stays equal to its rank.
  for (int rank = 0; rank < kWhiteKeyCount; ++rank) cells_.push_back(LabelCell(strip, rank));
}

QImage KeyLabelPictures::Cell(int rank) const {
  if (rank < 0 || rank >= static_cast<int>(cells_.size())) return {};
  return cells_[static_cast<std::size_t>(rank)];
}

QPixmap KeyLabelPictures::Picture(int rank) const {
  const QImage cell = Cell(rank);
  return cell.isNull() ? QPixmap() : QPixmap::fromImage(cell);
}

QImage KeyLabelPictures::Face(int rank, QSize face) const {
  const QImage cell = Cell(rank);
  if (cell.isNull() || face.isEmpty()) return {};
  QImage image(face, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it must be cleared before drawing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.drawImage(CentredPictureRect(face, cell.size()).topLeft(), cell);
  return image;
}

}  // namespace quellwyn::keyboard
