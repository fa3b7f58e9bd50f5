// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/performance_text.h"

#include <gtest/gtest.h>

namespace quellwyn::recording {
namespace {

struct ValueCase {
  const char16_t* text;
  qint64 value;
};

TEST(TextValue, ReadsCounterTextLikeVal) {
  const ValueCase cases[] = {
      {u"", 0},      {u"0", 0},    {u"1", 1},   {u"30000", 30000}, {u"30001", 30001},
      {u"  12", 12}, {u"+7", 7},   {u"-3", -3}, {u"12abc", 12},    {u"abc", 0},
      {u"END", 0},   {u"\r\n", 0}, {u"3.5", 3}, {u"007", 7},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(TextValue(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(TextValue, HugeDigitRunsSaturateAndStayCountable) {
  const qint64 v = TextValue(u"99999999999999999999999999999999");
  EXPECT_GT(v, 1'000'000'000'000LL);
  EXPECT_GT(v + 1, v);  // the player adds 1 to it without overflow
  // Every run past the limit lands on the same value, however many digits follow.
  const qint64 limit = TextValue(u"9223372036854775807");
  for (const char16_t* run : {u"9999999999999999999", u"10000000000000000000000",
                              u"99999999999999999999999999999999", u"2305843009213693952999"}) {
    EXPECT_EQ(TextValue(QStringView(run)), limit) << QString::fromUtf16(run).toStdString();
    EXPECT_EQ(TextValue(QString(u'-') + QString::fromUtf16(run)), -limit);
  }
}

struct RecordCase {
  qint64 elapsedMs;
  const char16_t* note;
  const char16_t* record;
};

TEST(NoteRecord, WritesCountDashNoteDashAndNeverCountZero) {
  const RecordCase cases[] = {
      {7, u"39", u"7-39-"},
      {0, u"41", u"1-41-"},  // a chord, or the first note before any tick: never count 0
      {30000, u"87", u"30000-87-"},
      {30001, u"5", u"30001-5-"},  // the frozen count after a time-out
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(NoteRecord(c.elapsedMs, QStringView(c.note)), QString::fromUtf16(c.record));
  }
}

TEST(SplitPerformance, SplitsAtEveryDashKeepingEmptyPieces) {
  EXPECT_EQ(SplitPerformance("7-39-25-41-12-43-END"),
            QStringList({"7", "39", "25", "41", "12", "43", "END"}));
  EXPECT_EQ(SplitPerformance("END"), QStringList({"END"}));
  EXPECT_EQ(SplitPerformance(""), QStringList({""}));
  EXPECT_EQ(SplitPerformance("3--5-"), QStringList({"3", "", "5", ""}));
}

}  // namespace
}  // namespace quellwyn::recording
