// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "player_sim.h"
#include "recording/play_step.h"
#include "recording/recording_file.h"
#include "recording/text_scrambler.h"

namespace quellwyn::recording {
namespace {

// Bytes a damaged or hand-edited file might hold: fully random bytes, or the scrambled form of a
// short performance with random damage (stray bytes, lost characters, cut off), so that playback
// gets far into it.
QByteArray RandomFileContent(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  // About half the files are plain noise of 0 to 119 bytes; the rest start as a well-formed
  // performance.
  if (rng() % 2 == 0) {
    QByteArray bytes;
    const int n = static_cast<int>(rng() % 120);
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(byte(rng));
    return bytes;
  }
  QString text;
  const int records = static_cast<int>(rng() % 12);
  for (int i = 0; i < records; ++i) {
    // Counts run from 1 to 20 and notes from 0 to 95. Notes 88 to 95 lie past the highest key, so
    // even undamaged text can hold a note that must not sound.
    text += QStringLiteral("%1-%2-").arg(1 + rng() % 20).arg(rng() % 96);
  }
  text += QStringLiteral("END");
  const int damage = static_cast<int>(rng() % 4);
  // Truncating at 0 or removing the last character can empty the text, and the modulo by its size
  // below would then divide by zero.
  for (int i = 0; i < damage && !text.isEmpty(); ++i) {
    const qsizetype at = static_cast<qsizetype>(rng() % text.size());
    switch (rng() % 4) {
      case 0:
        text[at] = QChar(byte(rng));
        break;
      case 1:
        text.remove(at, 1);
        break;
      case 2:
        text.insert(at, rng() % 2 ? u'-' : u'E');
        break;
      default:
        text.truncate(at);
        break;
    }
  }
  // The line break is added after scrambling, so it reaches the player as whatever unscrambling
  // makes of it.
  return ScrambleText(text, kRecordingKey).toLatin1() + (rng() % 2 ? "\r\n" : "");
}

TEST(PlaybackFuzz, RandomFilesNeverSoundAKeyThatDoesNotExist) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = RecordingFilePath(dir.path());
  // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(88);
  int played = 0;
  int ended = 0;
  for (int round = 0; round < 3000; ++round) {
    const QByteArray content = RandomFileContent(rng);
    {
      // The inner scope closes the file, which writes out buffered data before LoadRecording reads
      // it.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(content), content.size());
    }
    const std::optional<QString> raw = LoadRecording(file);
    ASSERT_TRUE(raw.has_value());
    // One character per byte: loading must not trim, merge or drop anything, even in random
    // content.
    ASSERT_EQ(raw->size(), content.size());
    // Undamaged text has at most 11 records of up to 20 ticks, so it ends by tick 221. The limit
    // of 3000 stops lists whose count is never reached, such as 0.
    const testing::Playback p = testing::Play(UnscrambleText(*raw, kRecordingKey), 3000);
    for (const auto& n : p.notes) {
      ASSERT_GE(n.note, 0) << content.toHex().toStdString();
      ASSERT_LE(n.note, 87) << content.toHex().toStdString();
      ASSERT_EQ(n.noteText.toInt(), n.note);
    }
    played += static_cast<int>(p.notes.size());
    ended += p.endTick > 0;
  }
  // The generator must really reach the interesting paths, or the checks above prove little.
  EXPECT_GT(played, 2000);
  // Not all 3000 rounds can be expected to end, because a list stuck on an unreachable count
  // leaves endTick at -1.
  EXPECT_GT(ended, 2000);
}

TEST(PlaybackFuzz, AnyListPositionAndTickIsSafe) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> len(0, 8);
  const QStringList pieces = {
      "",     "E",  "END", "0", "1", "2", "39", "87", "88", "-1", "x", "3x", "99999999999999999999",
      "\r\n", "+2", " 2"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
  for (int round = 0; round < 20000; ++round) {
    QStringList list;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) list << pieces[pick(rng)];
    // Positions run from -2 to 9 while lists hold 0 to 8 entries, so both sides are overrun. The
    // cast comes before the subtraction because the generator's result is unsigned and would wrap
    // below zero.
    const qsizetype pos = static_cast<qsizetype>(rng() % 12) - 2;
    const qint64 tick = static_cast<qint64>(rng() % 5);
    const PlayStep step = PlayStepAt(list, pos, tick);
    // A due step promises that both the count and its note entry lie inside the list. For other
    // kinds, returning without a crash is all that is tested.
    if (step.kind == PlayStep::Kind::kDue) {
      ASSERT_GE(pos, 0);
      ASSERT_LT(pos + 1, list.size());
      ASSERT_GE(step.note, 0);
      ASSERT_LE(step.note, 87);
      ASSERT_EQ(step.noteText, list[pos + 1]);
    }
  }
}

}  // namespace
}  // namespace quellwyn::recording
