// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_label_strip.h"

#include <array>

#include "base/piano_keys.h"
#include "keyboard/digit_glyphs.h"
#include "keyboard/key_geometry.h"

namespace quellwyn::keyboard {
namespace {

// Draws the strip of number labels for the white keys. DrawLabelStrip asks LabelOfRank for the
// digit, dots and colour of each rank, and DrawLabel sets those pixels inside the rank's own cell.
// The row and column constants are tied to the cell size, so they must change together.
constexpr int kMidiOfIndex0 = base::kLowestMidiNote;
constexpr int kMiddleOctave = 4;
constexpr int kMiddleCRank = 23;

// Rows and columns inside a cell.
constexpr int kDigitTop = 85;
// The digit fills columns 1 to 5 of the six, leaving column 0 blank as a gap from the previous
// cell.
constexpr int kDigitLeft = 1;
constexpr int kDotSize = 4;
constexpr int kDotPitch = 5;
constexpr int kDotLeft = 1;
constexpr int kFirstDotBelowTop = 96;  // dots below stack downwards from the digit
constexpr int kFirstDotAboveTop = 79;  // dots above stack upwards from the digit
// Four dots are enough for the 88 keys, which span octaves 0 to 8. The fourth dot below covers
// rows 111 to 114, the last of the strip, so a fifth would fall outside the image.
constexpr int kMaxDots = 4;

// Numbered-notation digit by semitone above C; 0 on the black keys.
constexpr std::array<int, 12> kDigitOfSemitone = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};

void FillDot(QImage& image, int left, int top, QRgb ink) {
  for (int y = top; y < top + kDotSize; ++y) {
    for (int x = left; x < left + kDotSize; ++x) image.setPixel(x, y, ink);
  }
}

void DrawLabel(QImage& image, int cellLeft, const NoteLabel& label) {
  const QRgb ink = label.red ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (DigitGlyphPixel(label.digit, x, y)) {
        image.setPixel(cellLeft + kDigitLeft + x, kDigitTop + y, ink);
      }
    }
  }
  for (int i = 0; i < label.dotsBelow && i < kMaxDots; ++i) {
    FillDot(image, cellLeft + kDotLeft, kFirstDotBelowTop + i * kDotPitch, ink);
  }
  for (int i = 0; i < label.dotsAbove && i < kMaxDots; ++i) {
    FillDot(image, cellLeft + kDotLeft, kFirstDotAboveTop - i * kDotPitch, ink);
  }
}

}  // namespace

NoteLabel LabelOfRank(int rank) {
  const int index = WhiteKeyIndex(rank);
  // The default label has digit 0, for which DrawLabel finds no ink.
  if (index < 0) return {};
  const int midi = index + kMidiOfIndex0;
  // MIDI 60 gives 60 / 12 - 1 = 4, so middle C has no dots; A0, MIDI 21, gives octave 0 and four
  // dots below.
  const int octave = midi / 12 - 1;
  NoteLabel label;
  label.digit = kDigitOfSemitone[static_cast<std::size_t>(midi % 12)];
  label.dotsAbove = octave > kMiddleOctave ? octave - kMiddleOctave : 0;
  label.dotsBelow = octave < kMiddleOctave ? kMiddleOctave - octave : 0;
  label.red = rank == kMiddleCRank;
  return label;
}

QImage DrawLabelStrip() {
  QImage strip(kLabelStripWidth, kLabelStripHeight, QImage::Format_RGB888);
  // The image starts with undefined pixels, and the labels set only their ink.
  strip.fill(Qt::white);
  for (int rank = 0; rank < kWhiteKeyCount; ++rank) {
    DrawLabel(strip, rank * kLabelCellWidth, LabelOfRank(rank));
  }
  return strip;
}

}  // namespace quellwyn::keyboard
