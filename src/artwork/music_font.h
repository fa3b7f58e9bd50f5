// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainterPath>
#include <QRawFont>
#include <QString>

namespace quellwyn::artwork {

// Glyphs of the "Noto Music" face (Debian's fonts-noto-core). Its em is four staff spaces and
// its baseline is the bottom staff line, so a glyph path scaled to the staff space drops onto
// the staff with no further fitting.
class MusicFont {
 public:
  static constexpr char32_t kTrebleClef = 0x1D11E;
  static constexpr char32_t kBassClef = 0x1D122;
  static constexpr char kNotoMusic[] = "Noto Music";

  // The face looked up; a test names one that is not installed to see the pictures without it.
  static QString Family();
  static void SetFamily(const QString& family);

  // Looks the face up. When it is missing, says so once on standard error: the clefs are then
  // drawn by hand (StaffEngraver::ClefPath) and look plainer.
  explicit MusicFont(qreal staffSpace);

  // False when the face is not installed; glyphs then come back empty.
  bool IsAvailable() const { return available_; }

  // Outline of one glyph with its origin on the bottom staff line, y growing downwards.
  QPainterPath Glyph(char32_t codePoint) const;

 private:
  QRawFont raw_;
  bool available_ = false;
};

}  // namespace quellwyn::artwork
