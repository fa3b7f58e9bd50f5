// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/text_scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "player_sim.h"

namespace quellwyn::recording {
namespace {

const QString kAlphabet = QStringLiteral("0123456789-END");

// A performance text as the recorder writes it: records of count and note, then "END".
QString RandomPerformance(std::mt19937& rng, int records) {
  std::uniform_int_distribution<int> count(1, 30001);
  std::uniform_int_distribution<int> note(0, 87);
  QString text;
  for (int i = 0; i < records; ++i) {
    text += QString::number(count(rng)) + u'-' + QString::number(note(rng)) + u'-';
  }
  return text + QStringLiteral("END");
}

QString RandomAlphabetText(std::mt19937& rng, int length) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kAlphabet.size()) - 1);
  QString text;
  for (int i = 0; i < length; ++i) text += kAlphabet[pick(rng)];
  return text;
}

TEST(Scrambler, RoundTripsPerformanceTextsOfEveryLength) {
  std::mt19937 rng(20240605);
  for (int records = 0; records < 60; ++records) {
    const QString text = RandomPerformance(rng, records);
    const QString scrambled = ScrambleText(text, kRecordingKey);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_EQ(UnscrambleText(scrambled, kRecordingKey), text);
  }
  // Every length from 0 up, so each length modulo 6 is covered many times.
  for (int length = 0; length <= 200; ++length) {
    const QString text = RandomAlphabetText(rng, length);
    EXPECT_EQ(UnscrambleText(ScrambleText(text, kRecordingKey), kRecordingKey), text) << length;
  }
}

TEST(Scrambler, EmptyTextStaysEmpty) {
  EXPECT_TRUE(ScrambleText(u"", kRecordingKey).isEmpty());
  EXPECT_TRUE(UnscrambleText(u"", kRecordingKey).isEmpty());
}

TEST(Scrambler, ScramblesTheTextRatherThanCopyingIt) {
  const QString text = QStringLiteral("7-39-25-41-12-43-END");
  const QString scrambled = ScrambleText(text, kRecordingKey);
  int same = 0;
  for (qsizetype i = 0; i < text.size(); ++i) same += scrambled[i] == text[i];
  EXPECT_EQ(same, 0);
}

// Files already saved must stay readable, so the key and the constants may never change.
TEST(Scrambler, KeepsTheFileFormatOfEarlierSaves) {
  EXPECT_EQ(ScrambleText(u"7-39-25-41-12-43-END", kRecordingKey),
            QStringLiteral(",B(M'C*B)E'B'B)G'VCY"));
}

// Every character of the performance alphabet, at every position of the six-step cycle, must
// scramble to printable 7-bit ASCII so the file holds one plain line.
TEST(Scrambler, PerformanceAlphabetStaysPrintableAscii) {
  for (QChar c : kAlphabet) {
    const QString text(12, c);  // two full cycles
    const QString scrambled = ScrambleText(text, kRecordingKey);
    ASSERT_EQ(scrambled.size(), text.size());
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
      EXPECT_GE(scrambled[i].unicode(), 32) << "char " << c.toLatin1() << " at " << i;
      EXPECT_LE(scrambled[i].unicode(), 126) << "char " << c.toLatin1() << " at " << i;
    }
  }
}

// The file's trailing CR LF is unscrambled with the rest: at most two characters land after
// "END", and playback still ends there, wherever the line break falls in the cycle.
TEST(Scrambler, TrailingLineBreakUnscramblesToAtMostTwoCharactersAfterEnd) {
  std::set<qsizetype> cyclePlaces;
  for (const char* count : {"1", "10", "100", "1000", "10000", "100000"}) {
    for (const char* note : {"5", "39"}) {
      const QString text = QStringLiteral("%1-%2-END").arg(count, note);
      cyclePlaces.insert(text.size() % 6);
      const QString back =
          UnscrambleText(ScrambleText(text, kRecordingKey) + QStringLiteral("\r\n"), kRecordingKey);
      ASSERT_TRUE(back.startsWith(text)) << qPrintable(text);
      EXPECT_LE(back.size() - text.size(), 2) << qPrintable(text);
      const testing::Playback p = testing::Play(back, 200000);
      ASSERT_EQ(p.notes.size(), 1u) << qPrintable(text);
      EXPECT_EQ(p.endTick, QString(count).toInt() + 1) << qPrintable(text);
    }
  }
  EXPECT_EQ(cyclePlaces.size(), 6u);
}

// A character whose shifted code is no character is dropped; the ones after it keep their
// places in the cycle and come out right.
TEST(Scrambler, DropsInvalidCodesWithoutShiftingTheCycle) {
  const QString text = QStringLiteral("123456789");
  const QString scrambled = ScrambleText(text, kRecordingKey);
  for (qsizetype at = 0; at < scrambled.size(); ++at) {
    int dropped = 0;
    for (char16_t extreme : {char16_t(0), char16_t(255)}) {
      QString damaged = scrambled;
      damaged[at] = QChar(extreme);
      const QString back = UnscrambleText(damaged, kRecordingKey);
      if (back.size() == text.size() - 1) {
        ++dropped;
        EXPECT_EQ(back, QString(text).remove(at, 1)) << at;
      } else {
        ASSERT_EQ(back.size(), text.size()) << at;
      }
    }
    // Every position shifts by a non-zero amount, so one of the two extremes falls outside.
    EXPECT_EQ(dropped, 1) << at;
  }
  // Characters beyond one byte cannot be written to the file either.
  EXPECT_EQ(ScrambleText(u"1\u4e2d2", kRecordingKey).size(), 2);
}

}  // namespace
}  // namespace quellwyn::recording
