// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <vector>

#include "keyboard/key_label_strip.h"

namespace quellwyn::keyboard {

// Size of a white key's face in pixels.
inline constexpr QSize kWhiteKeyFace{17, 121};

// Cell k of a strip, cut the way a picture clip cuts a strip into cells 6 pixels wide: columns
// 6k..6k+5 over the full height. Null when the cell does not lie wholly inside the strip.
QImage LabelCell(const QImage& strip, int k);

// Where a picture sits when centred on a key face, as a graphical button places its picture
// (an odd leftover pixel goes right and below). May reach outside a face smaller than the picture.
QRect CentredPictureRect(QSize face, QSize picture);

// The labels of the 52 white keys, cut once from one strip.
class KeyLabelPictures {
 public:
  explicit KeyLabelPictures(const QImage& strip = DrawLabelStrip());

  // The label cell (6 x 115) of the white key of rank 0..51; null for any other rank.
  QImage Cell(int rank) const;

  // The same as a pixmap for a key button, which shows it centred (CentredPictureRect).
  // Needs a running QGuiApplication.
  QPixmap Picture(int rank) const;

  // A whole key face with the label centred on it and transparent elsewhere, to lay over the
  // key's colour. Null for a rank outside 0..51.
  QImage Face(int rank, QSize face = kWhiteKeyFace) const;

 private:
  std::vector<QImage> cells_;
};

}  // namespace quellwyn::keyboard
