// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <set>
#include <vector>

#include "keyboard/key_label_pictures.h"
#include "keyboard/key_label_strip.h"

namespace quellwyn::keyboard {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;

const QImage& Strip() {
  static const QImage strip = DrawLabelStrip();
  return strip;
}

bool IsInk(QRgb pixel) {
  return pixel == kBlack || pixel == kRed;
}

// Rows of a cell that carry ink, within [top, bottom].
std::set<int> InkRows(int rank, int top, int bottom) {
  std::set<int> rows;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 6 * rank; x < 6 * rank + 6; ++x) {
      if (IsInk(Strip().pixel(x, y))) rows.insert(y);
    }
  }
  return rows;
}

int InkCount(int rank, int top, int bottom, QRgb colour) {
  int count = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 6 * rank; x < 6 * rank + 6; ++x) count += Strip().pixel(x, y) == colour;
  }
  return count;
}

std::set<int> Range(int first, int last) {
  std::set<int> rows;
  for (int y = first; y <= last; ++y) rows.insert(y);
  return rows;
}

// The ink of the digit rows of a cell, as a picture to compare shapes by.
std::vector<bool> DigitShape(int rank) {
  std::vector<bool> shape;
  for (int y = 85; y <= 93; ++y) {
    for (int x = 6 * rank; x < 6 * rank + 6; ++x) shape.push_back(IsInk(Strip().pixel(x, y)));
  }
  return shape;
}

// Enclosed white areas of the digit (rows 84..94 of the cell, whose border is blank): a "6" has
// one, a "1" none.
int DigitHoles(int rank) {
  constexpr int kW = 6, kH = 11;
  std::vector<int> seen(kW * kH, 0);
  auto white = [&](int x, int y) { return !IsInk(Strip().pixel(6 * rank + x, 84 + y)); };
  int holes = 0;
  for (int start = 0; start < kW * kH; ++start) {
    if (seen[start] || !white(start % kW, start / kW)) continue;
    bool touchesBorder = false;
    std::vector<int> stack = {start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % kW, y = at / kW;
      if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) touchesBorder = true;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= kW || n[1] >= kH) continue;
        const int i = n[1] * kW + n[0];
        if (!seen[i] && white(n[0], n[1])) {
          seen[i] = 1;
          stack.push_back(i);
        }
      }
    }
    holes += !touchesBorder;
  }
  return holes;
}

TEST(LabelStrip, IsA24BitPictureOf571By115) {
  EXPECT_EQ(Strip().size(), QSize(571, 115));
  EXPECT_EQ(Strip().depth(), 24);
}

TEST(LabelStrip, OnlyCrispWhiteBlackAndRedWithRedOnlyInMiddleC) {
  for (int y = 0; y < Strip().height(); ++y) {
    for (int x = 0; x < Strip().width(); ++x) {
      const QRgb p = Strip().pixel(x, y);
      ASSERT_TRUE(p == kWhite || p == kBlack || p == kRed) << x << "," << y;
      if (p == kRed) {
        ASSERT_TRUE(x >= 138 && x < 144) << x << "," << y;
      }
    }
  }
}

TEST(LabelStrip, BeyondTheFiftyTwoCellsIsBlank) {
  for (int y = 0; y < 115; ++y) {
    for (int x = 312; x < 571; ++x) ASSERT_EQ(Strip().pixel(x, y), kWhite) << x << "," << y;
  }
}

// Octave dots: A0 and B0 four below, each octave C..B one fewer, octave 4 none, C8 four above.
struct CellCase {
  int rank;
  const char* note;
  int dotsBelow;
  int dotsAbove;
  QRgb ink;
};

const CellCase kCells[] = {
    {0, "A0", 4, 0, kBlack},  {1, "B0", 4, 0, kBlack},  {2, "C1", 3, 0, kBlack},
    {8, "B1", 3, 0, kBlack},  {9, "C2", 2, 0, kBlack},  {16, "C3", 1, 0, kBlack},
    {22, "B3", 1, 0, kBlack}, {23, "C4", 0, 0, kRed},   {24, "D4", 0, 0, kBlack},
    {29, "B4", 0, 0, kBlack}, {30, "C5", 0, 1, kBlack}, {37, "C6", 0, 2, kBlack},
    {44, "C7", 0, 3, kBlack}, {50, "B7", 0, 3, kBlack}, {51, "C8", 0, 4, kBlack},
};

TEST(LabelStrip, DigitNineRowsHighWithDotsOnAFivePixelPitch) {
  for (const CellCase& c : kCells) {
    SCOPED_TRACE(c.note);
    const QRgb other = c.ink == kRed ? kBlack : kRed;
    EXPECT_EQ(InkCount(c.rank, 0, 114, other), 0);
    // The digit fills rows 85 to 93 and nothing around it up to the dots.
    std::set<int> digitRows = InkRows(c.rank, 83, 95);
    EXPECT_EQ(digitRows, Range(85, 93));
    std::set<int> below, above;
    for (int i = 0; i < c.dotsBelow; ++i) {
      for (int y = 96 + 5 * i; y < 100 + 5 * i; ++y) below.insert(y);
    }
    for (int i = 0; i < c.dotsAbove; ++i) {
      for (int y = 79 - 5 * i; y < 83 - 5 * i; ++y) above.insert(y);
    }
    EXPECT_EQ(InkRows(c.rank, 96, 114), below);
    EXPECT_EQ(InkRows(c.rank, 0, 82), above);
    // Each dot is a solid 4 x 4 square.
    EXPECT_EQ(InkCount(c.rank, 96, 114, c.ink), 16 * c.dotsBelow);
    EXPECT_EQ(InkCount(c.rank, 0, 82, c.ink), 16 * c.dotsAbove);
  }
}

TEST(LabelStrip, DotsAreCentredInTheCell) {
  for (int y : {96, 114}) {
    EXPECT_EQ(Strip().pixel(0, y), kWhite);
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(Strip().pixel(x, y), kBlack) << x;
    EXPECT_EQ(Strip().pixel(5, y), kWhite);
  }
}

TEST(LabelStrip, MiddleCIsARedOneAndA0IsASix) {
  // A "1" is a single upright stroke with no enclosed area; a "6" encloses one.
  EXPECT_EQ(DigitHoles(23), 0);
  EXPECT_EQ(DigitHoles(0), 1);
  int tallestColumn = 0;
  for (int x = 138; x < 144; ++x) {
    int ink = 0;
    for (int y = 85; y <= 93; ++y) ink += Strip().pixel(x, y) == kRed;
    tallestColumn = std::max(tallestColumn, ink);
  }
  EXPECT_EQ(tallestColumn, 9);
  EXPECT_GT(InkCount(23, 85, 93, kRed), 0);
}

TEST(LabelStrip, SameLetterSameDigitAcrossOctaves) {
  // C1 (rank 2), C4 (red, rank 23) and C8 (rank 51) all show the same "1"; A0 and A1 the same "6".
  EXPECT_EQ(DigitShape(2), DigitShape(23));
  EXPECT_EQ(DigitShape(2), DigitShape(51));
  EXPECT_EQ(DigitShape(0), DigitShape(7));
  // The seven letters C..B of octave 4 (ranks 23..29) show seven different digits.
  std::set<std::vector<bool>> shapes;
  for (int rank = 23; rank <= 29; ++rank) shapes.insert(DigitShape(rank));
  EXPECT_EQ(shapes.size(), 7u);
}

TEST(LabelOfRank, DigitsDotsAndColour) {
  const NoteLabel a0 = LabelOfRank(0);
  EXPECT_EQ(a0.digit, 6);
  EXPECT_EQ(a0.dotsBelow, 4);
  EXPECT_EQ(a0.dotsAbove, 0);
  const NoteLabel c4 = LabelOfRank(23);
  EXPECT_EQ(c4.digit, 1);
  EXPECT_TRUE(c4.red);
  EXPECT_EQ(c4.dotsBelow + c4.dotsAbove, 0);
  const NoteLabel f4 = LabelOfRank(26);
  EXPECT_EQ(f4.digit, 4);
  EXPECT_FALSE(f4.red);
  EXPECT_EQ(LabelOfRank(51).dotsAbove, 4);
  EXPECT_EQ(LabelOfRank(52).digit, 0);
  EXPECT_EQ(LabelOfRank(-1).digit, 0);
}

TEST(LabelCell, CutsSixPixelColumnsOverTheFullHeight) {
  // A strip whose every column has its own colour shows where each cell was cut.
  QImage strip(571, 115, QImage::Format_RGB888);
  for (int x = 0; x < 571; ++x) {
    for (int y = 0; y < 115; ++y) strip.setPixel(x, y, qRgb(x % 256, x / 256, y));
  }
  const QImage cell = LabelCell(strip, 3);
  ASSERT_EQ(cell.size(), QSize(6, 115));
  EXPECT_EQ(cell.pixel(0, 0), qRgb(18, 0, 0));
  EXPECT_EQ(cell.pixel(5, 114), qRgb(23, 0, 114));
  EXPECT_EQ(LabelCell(strip, 94).pixel(5, 0), qRgb(569 % 256, 2, 0));
  EXPECT_TRUE(LabelCell(strip, 95).isNull());  // only 571 columns: no whole 96th cell
  EXPECT_TRUE(LabelCell(strip, -1).isNull());
  EXPECT_TRUE(LabelCell(QImage(), 0).isNull());
}

TEST(CentredPictureRect, LabelOnAWhiteKeyFace) {
  EXPECT_EQ(CentredPictureRect(QSize(17, 121), QSize(6, 115)), QRect(5, 3, 6, 115));
  EXPECT_EQ(CentredPictureRect(QSize(6, 115), QSize(6, 115)), QRect(0, 0, 6, 115));
}

TEST(KeyLabelPictures, MiddleCFaceShowsTheRedOneInTheLowerPartOfTheKey) {
  const KeyLabelPictures labels;
  const QImage face = labels.Face(23);
  ASSERT_EQ(face.size(), QSize(17, 121));
  QRect red;
  for (int y = 0; y < 121; ++y) {
    for (int x = 0; x < 17; ++x) {
      const QRgb p = face.pixel(x, y);
      const bool inCell = x >= 5 && x <= 10 && y >= 3 && y <= 117;
      if (!inCell) {
        ASSERT_EQ(qAlpha(p), 0) << x << "," << y;
      } else {
        ASSERT_EQ(qAlpha(p), 255) << x << "," << y;
      }
      if (p == kRed) red |= QRect(x, y, 1, 1);
    }
  }
  // Digit rows 85..93 of the cell land on rows 88..96 of the face, in the key's middle columns.
  EXPECT_EQ(red.top(), 88);
  EXPECT_EQ(red.bottom(), 96);
  EXPECT_GE(red.left(), 5);
  EXPECT_LE(red.right(), 10);
  EXPECT_GT(red.top(), 121 / 2);
}

TEST(KeyLabelPictures, OneCellPerWhiteKey) {
  const KeyLabelPictures labels;
  for (int rank = 0; rank < 52; ++rank) {
    ASSERT_EQ(labels.Cell(rank).size(), QSize(6, 115)) << rank;
    EXPECT_EQ(labels.Cell(rank), Strip().copy(6 * rank, 0, 6, 115)) << rank;
  }
  EXPECT_TRUE(labels.Cell(52).isNull());
  EXPECT_TRUE(labels.Face(-1).isNull());
  const QPixmap picture = labels.Picture(51);
  EXPECT_EQ(picture.size(), QSize(6, 115));
  EXPECT_EQ(picture.toImage().convertToFormat(QImage::Format_RGB888), labels.Cell(51));
  EXPECT_TRUE(labels.Picture(52).isNull());
}

}  // namespace
}  // namespace quellwyn::keyboard
