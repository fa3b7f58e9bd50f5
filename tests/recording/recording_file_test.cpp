// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "player_sim.h"
#include "recording/text_scrambler.h"

namespace quellwyn::recording {
namespace {

// Checks saving and loading of recordings on real files, in a temporary folder that each fixture
// test gets for itself. Results are inspected as raw bytes, or loaded and unscrambled, and one
// round trip is also played on the simulated clock. The tests of a failed overwrite first save a
// good file, then block the next save by folder permissions or a file size limit, and compare the
// bytes before and after.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// ASSERT macros return from the enclosing function, which is why this helper returns void; a
// failure here is recorded, but the calling test carries on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A refused load and an empty recording both come back as an empty string, so callers compare
// against text that is not empty.
QString PlainTextOf(const QString& path) {
  const std::optional<QString> raw = LoadRecording(path);
  return raw ? UnscrambleText(*raw, kRecordingKey) : QString();
}

TEST(RecordingFilePath, IsMusicDatInTheDataFolder) {
  EXPECT_EQ(RecordingFilePath("/home/a/.local/share/Quellwyn"),
            "/home/a/.local/share/Quellwyn/Music.Dat");
  EXPECT_EQ(RecordingFilePath("/home/a/.local/share/Quellwyn//"),
            "/home/a/.local/share/Quellwyn/Music.Dat");
  EXPECT_EQ(RecordingFilePath("/"), "/Music.Dat");
}

class RecordingFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(RecordingFileTest, SavesOneScrambledLineEndingInCrLf) {
  const QString text = QStringLiteral("7-39-25-41-12-43-END");
  const QString file = RecordingFilePath(dir_.path());
  const SaveResult r = SaveRecording(file, text);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.error.isEmpty());

  const QByteArray bytes = ReadBytes(file);
  // Scrambling keeps one byte per character, so the 20 characters here give 22 bytes with CR LF.
  ASSERT_EQ(bytes.size(), text.size() + 2);
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a byte above 127 would otherwise compare as negative.
    EXPECT_GE(static_cast<unsigned char>(bytes[i]), 32) << i;
    EXPECT_LE(static_cast<unsigned char>(bytes[i]), 126) << i;
  }
  EXPECT_EQ(bytes.left(text.size()), ScrambleText(text, kRecordingKey).toLatin1());
}

TEST_F(RecordingFileTest, LoadGivesBackWhatWasSavedFollowedByTheLineBreak) {
  const QString text = QStringLiteral("1-0-30000-87-30001-44-END");
  const QString file = path("Music.Dat");
  ASSERT_TRUE(SaveRecording(file, text).ok);
  const QString back = PlainTextOf(file);
  ASSERT_TRUE(back.startsWith(text));
  // The line break is unscrambled along with the text, so up to two stray characters may follow
  // END; playback must still stop at END.
  EXPECT_LE(back.size(), text.size() + 2);
  const testing::Playback p = testing::Play(back, 100000);
  ASSERT_EQ(p.notes.size(), 3u);
  // Counts add up: the notes fall on ticks 1, 30001 and 60002, and the end entry takes one more
  // tick, 60003.
  EXPECT_EQ(p.notes[2].tick, 1 + 30000 + 30001);
  EXPECT_EQ(p.endTick, 1 + 30000 + 30001 + 1);
}

TEST_F(RecordingFileTest, EmptyTextSavesJustTheLineBreak) {
  const QString file = path("Music.Dat");
  ASSERT_TRUE(SaveRecording(file, u"").ok);
  EXPECT_EQ(ReadBytes(file), QByteArray("\r\n"));
}

TEST_F(RecordingFileTest, CreatesAMissingDataFolder) {
  // Neither xdg nor Quellwyn exists yet, so the save has to create two levels.
  const QString file = RecordingFilePath(path("xdg/Quellwyn"));
  const SaveResult r = SaveRecording(file, u"END");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(PlainTextOf(file).startsWith("END"));
}

TEST_F(RecordingFileTest, SavingTwiceKeepsOnlyTheSecondAndNoLeftovers) {
  const QString file = path("Music.Dat");
  // The first text is the longer one, so overwriting in place without truncating would leave its
  // tail behind and show up below.
  ASSERT_TRUE(SaveRecording(file, u"5-10-6-11-7-12-8-13-9-14-END").ok);
  ASSERT_TRUE(SaveRecording(file, u"3-39-END").ok);
  EXPECT_EQ(ReadBytes(file), ScrambleText(u"3-39-END", kRecordingKey).toLatin1() + "\r\n");
  // Hidden is needed because the temporaries' names begin with a dot.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Music.Dat"}));
}

// Saves that a crash cut short leave ".Music.Dat.XXXXXX" behind; the next save clears them and
// nothing else.
TEST_F(RecordingFileTest, SaveClearsTheTemporariesOfInterruptedSaves) {
  const QString file = path("Music.Dat");
  WriteBytes(path(".Music.Dat.a1B2c3"), "half");
  WriteBytes(path(".Music.Dat.zzzzzz"), "");
  // Each name misses the pattern in one way or more: a five-letter suffix, lower case, no leading
  // dot, or another name altogether.
  const QStringList kept = {".Music.Dat.notes", ".music.dat.a1b2c3", "Music.Dat.a1B2c3",
                            "Other.Dat"};
  for (const QString& name : kept) WriteBytes(path(name), "keep");

  ASSERT_TRUE(SaveRecording(file, u"3-39-END").ok);
  QStringList expected = kept;
  expected << "Music.Dat";
  // Both lists are sorted the same way, so the order in which the folder is listed does not
  // matter.
  expected.sort();
  QStringList present = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
  present.sort();
  EXPECT_EQ(present, expected);
  for (const QString& name : kept)
    EXPECT_EQ(ReadBytes(path(name)), QByteArray("keep")) << name.toStdString();
}

TEST_F(RecordingFileTest, LoadFailsWhenThereIsNothingToRead) {
  EXPECT_FALSE(LoadRecording(path("Music.Dat")).has_value());
  ASSERT_TRUE(QDir(dir_.path()).mkdir("Folder.Dat"));
  EXPECT_FALSE(LoadRecording(path("Folder.Dat")).has_value());
}

// Damaged or foreign files where the take should be: the loader answers at once, reads no more
// than the bound, and gives the player text only for what could be a take.
TEST_F(RecordingFileTest, DamagedFilesAreRefusedOrReadWithinTheBound) {
  struct Case {
    const char* name;
    std::function<bool(const QString&)> make;  // false when this machine cannot make it
    std::optional<qsizetype> loadedChars;      // nothing: refused
  };
  // The size is captured by value because the returned lambda outlives this call.
  auto sized = [](qint64 size) {
    return [size](const QString& file) {  // sparse: no disk is used
      QFile f(file);
      return f.open(QIODevice::WriteOnly) && f.resize(size);
    };
  };
  // The bound is inclusive: a file of exactly that size loads, one byte more is refused. An empty
  // file loads as empty text, which differs from a refusal.
  const Case cases[] = {
      {"empty", sized(0), 0},
      {"at the bound", sized(kMaxRecordingBytes), kMaxRecordingBytes},
      {"one byte over the bound", sized(kMaxRecordingBytes + 1), std::nullopt},
      {"200 MB", sized(200LL * 1024 * 1024), std::nullopt},
      {"binary bytes",
       [](const QString& file) {
         QFile f(file);
         QByteArray bytes;
         // As 37 is odd, each run of 256 bytes holds every byte value once, zero and those above
         // 127 included; i = 7 gives 259 % 256 = 3. Each byte must load as one character.
         for (int i = 0; i < 4096; ++i) bytes.append(char(i * 37 % 256));
         return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
       },
       4096},
      {"a named pipe nobody writes into",
       [](const QString& file) { return mkfifo(file.toLocal8Bit().constData(), 0600) == 0; },
       std::nullopt},
      {"a folder", [](const QString& file) { return QDir().mkdir(file); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // The reference points into the array, so the pointer difference is the case's index and gives
    // each case its own file.
    const QString file = path(QStringLiteral("case-%1.Dat").arg(&c - cases));
    ASSERT_TRUE(c.make(file)) << c.name;
    // An ordinary blocking open of the pipe would wait for a writer, so a loader that did that
    // would hang the test here.
    const std::optional<QString> loaded = LoadRecording(file);
    ASSERT_EQ(loaded.has_value(), c.loadedChars.has_value()) << c.name;
    if (loaded) {
      EXPECT_EQ(loaded->size(), *c.loadedChars) << c.name;
    }
  }
}

TEST_F(RecordingFileTest, AnUnreadableFileIsRefused) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop this user (root) from reading";
  }
  QFile f(path("Music.Dat"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("1-39-END") > 0);
  f.close();
  // Clearing all permission bits shuts out the owner too, though not root, hence the skip above.
  ASSERT_TRUE(f.setPermissions({}));
  EXPECT_FALSE(LoadRecording(path("Music.Dat")).has_value());
}

TEST_F(RecordingFileTest, FolderThatCannotBeCreatedFailsWithAReason) {
  // A plain file stands where a parent folder is needed, so creating the folder fails whatever the
  // user's rights.
  WriteBytes(path("plainfile"), "x");
  const SaveResult r = SaveRecording(RecordingFilePath(path("plainfile/Quellwyn")), u"3-39-END");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_EQ(ReadBytes(path("plainfile")), QByteArray("x"));
}

TEST_F(RecordingFileTest, FailedSaveInAReadOnlyFolderKeepsTheOldFile) {
  const QString folder = path("ro");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = RecordingFilePath(folder);
  ASSERT_TRUE(SaveRecording(file, u"3-39-END").ok);
  const QByteArray before = ReadBytes(file);

  // Read and execute stay on so the old file can still be read back, while new entries cannot be
  // created.
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  // The destructor runs on the skip and on failed assertions as well, and before the fixture
  // removes its folder, which needs write permission here to delete the file.
  struct Restore {
    QString folder;
    ~Restore() {
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  } restore{folder};
  if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
    GTEST_SKIP() << "permissions do not stop this user (root) from writing; the full-disk case "
                    "covers the failed save";
  }

  const SaveResult r = SaveRecording(file, u"1-1-1-2-1-3-END");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_EQ(ReadBytes(file), before);
}

// A file size limit makes the write fail part-way exactly as a full disk does, and it also
// binds root.
TEST_F(RecordingFileTest, FailedSaveOnAFullDiskKeepsTheOldFile) {
  const QString file = path("Music.Dat");
  ASSERT_TRUE(SaveRecording(file, u"3-39-END").ok);
  const QByteArray before = ReadBytes(file);

  QString longText;
  // 2000 times 7 characters plus END makes 14003, well past the 4096-byte limit set below.
  for (int i = 0; i < 2000; ++i) longText += QStringLiteral("250-39-");
  longText += QStringLiteral("END");

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process; ignored, it lets the write return an error instead.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops; the hard limit stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // No assertion stands between this call and the restoring of the limit, since an early return
  // would leave later tests bound by it.
  const SaveResult r = SaveRecording(file, longText);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(u"文件超出了允许的大小")) << r.error.toStdString();
  EXPECT_TRUE(r.error.contains(QDir::toNativeSeparators(file))) << r.error.toStdString();
  EXPECT_EQ(ReadBytes(file), before);
  // The half-written temporary must be gone after a failed save too.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Music.Dat"}));
}

}  // namespace
}  // namespace quellwyn::recording
