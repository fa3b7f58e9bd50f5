// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/text_scrambler.h"

#include <array>

namespace quellwyn::recording {

namespace {

// K = floor(sum * 0.75 / 2), kept in whole numbers so no rounding of binary fractions creeps in.
constexpr int kFractionNumerator = 3;
constexpr int kFractionDenominator = 4;
constexpr int kDivisor = 2;

// Direction and offset for cycle positions 0..5. With key "7" (K = 20) the performance alphabet
// ("-", digits, "D", "E", "N": codes 45..78) lands in 34..99, printable 7-bit ASCII.
struct Shift {
  int direction;
  int offset;
};
constexpr std::array<Shift, 6> kTable = {{{+1, 3}, {-1, 8}, {+1, 1}, {-1, 6}, {+1, 4}, {-1, 9}}};

QString Transform(QStringView text, QStringView key, int sign) {
  const int k = ScrambleKeyNumber(key);
  QString out;
  out.reserve(text.size());
  int p = 0;
  for (QChar c : text) {
    p = (p + 1) % 6;
    const Shift& s = kTable[p];
    const int v = c.unicode() + sign * (s.direction * (k - s.offset) + p);
    if (v >= kLowestCode && v <= kHighestCode) out += QChar(static_cast<char16_t>(v));
  }
  return out;
}

}  // namespace

int ScrambleKeyNumber(QStringView key) {
  long long sum = 0;
  for (QChar c : key) sum += c.unicode();
  // Codes are never negative, so integer division is the floor.
  return static_cast<int>(sum * kFractionNumerator / (kFractionDenominator * kDivisor));
}

QString ScrambleText(QStringView text, QStringView key) {
  return Transform(text, key, +1);
}

QString UnscrambleText(QStringView text, QStringView key) {
  return Transform(text, key, -1);
}

}  // namespace quellwyn::recording
