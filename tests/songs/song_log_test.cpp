// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/song_log.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "support/record_file.h"

namespace quellwyn::songs {
namespace {

// Checks the practice log, which holds one JSON object per line: first a pass turned into text and
// parsed back, then whole files that are appended to, damaged or cut short. Pass builds the valid
// record the tests start from, and its counts agree: 36 + 4 + 5 + 3 = 48 notes, with wrong notes
// counted apart. The damage cases rely on that sum, so change these numbers together. The
// fixture's write puts raw bytes in the log, which lets a test store lines that are not valid
// records.
SongPass Pass(const QString& song, double accuracy) {
  // Beijing time: the offset is written with the time.
  return {.time = QDateTime(QDate(2027, 1, 4), QTime(19, 5, 7, 250), QTimeZone(8 * 3600)),
          .song = song,
          .mode = PracticeMode::kFollow,
          .hand = Hands::kRight,
          .tempo = 75,
          .notes = 48,
          .onTime = 36,
          .early = 4,
          .late = 5,
          .missed = 3,
          .wrong = 7,
          .accuracy = accuracy,
          .seconds = 62.46};
}

// Every field, read back as written (the accuracy to 4 decimals, the seconds to 1): the
// program's own line for what was read is the line for what was written.
void ExpectSame(const SongPass& read, const SongPass& expected, const char* what) {
  EXPECT_EQ(SongPassLine(read), SongPassLine(expected)) << what;
  // QDateTime equality compares moments, so two times with different offsets can be equal; it is
  // the comparison of lines above that notices a changed offset.
  EXPECT_EQ(read.time, expected.time) << what;
}

// GoogleTest builds a new fixture for each test, so each one has a RecordFile object of its own.
struct SongLogTest : ::testing::Test {
  testing::RecordFile file{SongLogPath};
  QString path() const { return file.path(); }
  QByteArray contents() const { return file.contents(); }
  void write(const QByteArray& bytes) const { file.write(bytes); }
};

TEST_F(SongLogTest, EachPassIsOneLineOfTheDocumentedFields) {
  EXPECT_EQ(path(), file.folder() + QStringLiteral("/song-log.jsonl"));
  // Shows the rounding: 5/6 is written as 0.8333 and 62.46 seconds as 62.5, while the time keeps
  // its milliseconds and its offset.
  EXPECT_EQ(SongPassLine(Pass(QStringLiteral("twinkle"), 5.0 / 6.0)),
            R"({"time":"2027-01-04T19:05:07.250+08:00","song":"twinkle","mode":"follow",)"
            R"("hand":"right","tempo":75,"notes":48,"on_time":36,"early":4,"late":5,"missed":3,)"
            R"("wrong":7,"accuracy":0.8333,"seconds":62.5})");
  // What the log cannot hold is written as the nearest it can, never as damage.
  SongPass odd = Pass(QStringLiteral("twinkle"), std::nan(""));
  // JSON has no NaN, and a negative duration is counted as damage when read, so both must become
  // zero for the line to parse again below.
  odd.seconds = -3;
  const QByteArray line = SongPassLine(odd);
  EXPECT_TRUE(line.contains(R"("accuracy":0.0000,"seconds":0.0})")) << line.constData();
  EXPECT_EQ(ParseSongLog(line).passes.size(), 1u);
}

TEST_F(SongLogTest, EveryModeHandAndSongReadsBackAsWritten) {
  struct Case {
    PracticeMode mode;
    Hands hand;
    const char* word;
    QString song;
  } cases[] = {
      {PracticeMode::kListen, Hands::kBoth, R"("mode":"listen","hand":"both")",
       QStringLiteral("twinkle")},
      {PracticeMode::kWait, Hands::kRight, R"("mode":"wait","hand":"right")",
       QStringLiteral("/home/学生/乐曲/\"欢乐颂\" \\ 1.mid")},
      {PracticeMode::kFollow, Hands::kLeft, R"("mode":"follow","hand":"left")",
       QStringLiteral("a\nb\tc")},
  };
  for (const Case& c : cases) {
    SongPass pass = Pass(c.song, 0.5);
    pass.mode = c.mode;
    pass.hand = c.hand;
    // The offset is -19800 seconds, or -05:30: a negative one with a half hour, so the sign has to
    // cover the minutes too.
    pass.time = QDateTime(QDate(2027, 7, 1), QTime(0, 0), QTimeZone(-5 * 3600 - 30 * 60));
    const QByteArray line = SongPassLine(pass);
    EXPECT_TRUE(line.contains(c.word)) << line.constData();
    // The third song contains a real line break. Left unescaped, it would split one pass over two
    // lines, and neither would parse.
    EXPECT_FALSE(line.contains('\n')) << "one line, whatever the path holds";
    const SongLog log = ParseSongLog(line);
    ASSERT_EQ(log.passes.size(), 1u) << c.word;
    ExpectSame(log.passes.front(), pass, c.word);
  }
}

TEST_F(SongLogTest, AppendingKeepsEveryEarlierLineAndReadsBackInOrder) {
  const SongPass first = Pass(QStringLiteral("twinkle"), 0.75);
  SongPass second = Pass(QStringLiteral("ode"), 0.9);
  second.mode = PracticeMode::kWait;
  // 11:30 UTC is 19:30 at +08:00, so this pass is later than the first although its clock time
  // looks earlier.
  second.time = QDateTime(QDate(2027, 1, 4), QTime(11, 30), QTimeZone::utc());
  // Before the first pass there is no file: an empty log, nothing damaged.
  const SongLog none = ReadSongLog(path());
  EXPECT_EQ(none.passes.size() + static_cast<std::size_t>(none.damagedLines), 0u);
  // An empty string means success; otherwise the result is the reason for the failure.
  ASSERT_EQ(AppendSongPass(path(), first), QString());
  const QByteArray before = contents();
  ASSERT_EQ(AppendSongPass(path(), second), QString());
  // The earlier bytes must stay exactly as they were, and the closing line break lets the next
  // pass begin on a line of its own.
  EXPECT_TRUE(contents().startsWith(before));
  EXPECT_TRUE(contents().endsWith('\n'));
  const SongLog log = ReadSongLog(path());
  EXPECT_EQ(log.damagedLines, 0);
  ASSERT_EQ(log.passes.size(), 2u);
  ExpectSame(log.passes[0], first, "first");
  ExpectSame(log.passes[1], second, "second");
}

TEST_F(SongLogTest, AFolderThatCannotBeWrittenSaysWhy) {
  write("x");
  // The log's own path is a file, so nothing can be made inside it.
  EXPECT_FALSE(
      AppendSongPass(path() + QStringLiteral("/song-log.jsonl"), Pass("twinkle", 1)).isEmpty());
}

TEST_F(SongLogTest, DamagedLinesAreSkippedAndCounted) {
  const QByteArray good = SongPassLine(Pass(QStringLiteral("twinkle"), 0.5));
  // Makes a copy of the good line with one thing changed. If the line's format changes and a
  // pattern no longer matches, the check inside reports it here, instead of leaving an undamaged
  // line to upset the counts later. It is an EXPECT because an ASSERT cannot be used in a function
  // that returns a value.
  auto with = [&](const char* from, const char* to) {
    QByteArray line = good;
    line.replace(from, to);
    EXPECT_NE(line, good) << from;
    return line;
  };
  // Each entry breaks one rule of an otherwise good line. With 47 notes, for example, the 48
  // judged ones (36 + 4 + 5 + 3) no longer fit.
  const QByteArray damaged[] = {
      "not json",
      "[1, 2]",
      with(R"("mode":"follow")", R"("mode":"play")"),
      with(R"("hand":"right")", R"("hand":"RIGHT")"),
      with("+08:00", ""),  // a time without its offset
      with("2027-01-04", "2027-02-30"),
      with(R"("song":"twinkle")", R"("song":"")"),
      with(R"("song":"twinkle")", R"("song":7)"),
      with(R"("tempo":75)", R"("tempo":0)"),
      with(R"("tempo":75)", R"("tempo":75.5)"),
      with(R"("notes":48)", R"("notes":-1)"),
      with(R"("notes":48)", R"("notes":47)"),  // more notes judged than the piece has
      with(R"("wrong":7)", R"("wrong":1e300)"),
      with(R"("accuracy":0.5000)", R"("accuracy":1.5)"),
      with(R"("accuracy":0.5000)", R"("accuracy":"0.5")"),
      with(R"("seconds":62.5)", R"("seconds":-1)"),
      with(R"(,"seconds":62.5)", ""),
      with("}", "}x"),
  };
  // Good lines stand before and after the damaged ones, so a reader that stops at the first bad
  // line finds one pass instead of two.
  QByteArray lines = good + "\n\n";  // a blank line is no damage
  for (const QByteArray& line : damaged) lines += line + "\n";
  // Another tool's line: other key order, spaces, UTC.
  lines += R"({ "seconds": 3, "accuracy": 1, "wrong": 0, "missed": 0, "late": 0, "early": 0,)"
           R"( "on_time": 2, "notes": 2, "tempo": 100, "hand": "both", "mode": "wait",)"
           R"( "song": "ode", "time": "2027-01-04T11:00:00Z" })"
           "\n";
  write(lines);
  const SongLog log = ReadSongLog(path());
  // Taken from the array's size, so a new case needs no change here. The blank line would make the
  // count one too high if it were taken for damage.
  EXPECT_EQ(log.damagedLines, static_cast<int>(std::size(damaged)));
  ASSERT_EQ(log.passes.size(), 2u);
  EXPECT_EQ(log.passes[0].song, QStringLiteral("twinkle"));
  EXPECT_EQ(log.passes[1].song, QStringLiteral("ode"));
  EXPECT_EQ(log.passes[1].time, QDateTime(QDate(2027, 1, 4), QTime(11, 0), QTimeZone::utc()));
  // The line holds the integer 1, which must be accepted as an accuracy; 1.5 above is refused.
  EXPECT_EQ(log.passes[1].accuracy, 1.0);
}

TEST_F(SongLogTest, ALineCutShortByACrashDoesNotSwallowTheNextPass) {
  // The second record stops in the middle of its time and has no line break after it.
  write(SongPassLine(Pass(QStringLiteral("twinkle"), 0.5)) + "\n" + R"({"time":"2027-01-04T19:05)");
  ASSERT_EQ(AppendSongPass(path(), Pass(QStringLiteral("ode"), 0.6)), QString());
  const SongLog log = ReadSongLog(path());
  // If the new pass were joined to the fragment, the two would be one damaged line and only the
  // first pass would be read.
  ASSERT_EQ(log.passes.size(), 2u);
  EXPECT_EQ(log.passes[1].song, QStringLiteral("ode"));
  EXPECT_EQ(log.damagedLines, 1);
}

TEST(BestAccuracies, TheBestPassOfEachSongWhateverItsPlace) {
  // The best pass of the first song, 0.8, lies between 0.5 and 0.7, so taking the first or the
  // last would fail. The song with 0.0 must still get an entry, which a search for values above
  // zero would miss.
  const std::vector<SongPass> passes = {Pass("twinkle", 0.5), Pass("ode", 0.9),
                                        Pass("twinkle", 0.8), Pass("twinkle", 0.7),
                                        Pass("/tmp/a.mid", 0.0)};
  const std::map<QString, double> best = BestAccuracies(passes);
  // Exact comparison of doubles works here because the values are picked from the passes, not
  // calculated.
  EXPECT_EQ(best, (std::map<QString, double>{{"twinkle", 0.8}, {"ode", 0.9}, {"/tmp/a.mid", 0.0}}));
  EXPECT_TRUE(BestAccuracies({}).empty());
}

}  // namespace
}  // namespace quellwyn::songs
