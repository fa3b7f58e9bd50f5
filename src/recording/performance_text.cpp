// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/performance_text.h"

#include <limits>

namespace quellwyn::recording {

qint64 TextValue(QStringView text) {
  // Far beyond any count the recorder writes, and small enough that +1 cannot overflow.
  constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 4;
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  qint64 value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Checked before multiplying: once saturated, one more digit must not overflow.
    const int digit = text[i].unicode() - u'0';
    value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
  }
  return negative ? -value : value;
}

QString NoteRecord(qint64 elapsedMs, QStringView noteText) {
  QString record = QString::number(elapsedMs > 0 ? elapsedMs : 1);
  record += u'-';
  record += noteText;
  record += u'-';
  return record;
}

QStringList SplitPerformance(const QString& text) {
  return text.split(u'-', Qt::KeepEmptyParts, Qt::CaseSensitive);
}

}  // namespace quellwyn::recording
