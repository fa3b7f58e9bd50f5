// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the two music data files into the data folder on first start.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "accompaniment/data_file_installer.h"

namespace quellwyn::accompaniment {
namespace {

// Runs InstallDataFiles on temporary folders in different states and compares its report with what
// is really on disk. Each test prepares a folder, with Write or QDir where something must already
// be there, then installs and looks at the result through ReadAll and Entries. Expected contents
// come from EmbeddedDataFile, which the first test checks for the right kind of data. A file that
// cannot be opened reads as empty, so it fails those comparisons.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion here returns from this helper only; the calling test is marked as failed but
// carries on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Hidden entries are included so that a leftover temporary file would show up. The list is sorted
// by name, which puts Dsgt.X first, while the report lists Dsty.X first.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(Installer, EmbeddedFilesAreTheGeneratedStyleAndSegment) {
  // In a RIFF file the form type follows the four-byte tag and the four-byte size, hence offset 8.
  EXPECT_EQ(EmbeddedDataFile("Dsty.X").mid(8, 4), "DMST");
  EXPECT_EQ(EmbeddedDataFile("Dsgt.X").mid(8, 4), "DMSG");
  EXPECT_TRUE(EmbeddedDataFile("Music.Dat").isEmpty());
}

TEST(Installer, FirstRunWritesBothFilesAsExactCopiesAndNothingElse) {
  QTemporaryDir dir;
  const InstallReport report = InstallDataFiles(dir.path() + "/");
  EXPECT_TRUE(report.Ok());
  EXPECT_EQ(report.written, QStringList({"Dsty.X", "Dsgt.X"}));
  EXPECT_EQ(Entries(dir.path()), QStringList({"Dsgt.X", "Dsty.X"}));  // no temporary left over
  for (const QString& name : DataFileNames()) {
    EXPECT_EQ(ReadAll(dir.filePath(name)), EmbeddedDataFile(name)) << name.toStdString();
  }
}

TEST(Installer, SecondRunWritesNothingAndLeavesPresentFilesAloneWhateverTheyHold) {
  QTemporaryDir dir;
  // No trailing slash here, unlike the first-run test: the installer has to accept both spellings.
  ASSERT_TRUE(InstallDataFiles(dir.path()).Ok());
  Write(dir.filePath("Dsty.X"), "not a style at all");
  // Dsgt.X still holds the embedded bytes, so rewriting it would not change its contents; only the
  // modification time can give that away.
  const QDateTime before = QFileInfo(dir.filePath("Dsgt.X")).lastModified();
  const InstallReport report = InstallDataFiles(dir.path());
  EXPECT_TRUE(report.Ok());
  EXPECT_TRUE(report.written.isEmpty());
  EXPECT_EQ(ReadAll(dir.filePath("Dsty.X")), "not a style at all");
  EXPECT_EQ(QFileInfo(dir.filePath("Dsgt.X")).lastModified(), before);
  EXPECT_EQ(Entries(dir.path()), QStringList({"Dsgt.X", "Dsty.X"}));
}

TEST(Installer, OnlyTheMissingFileIsWritten) {
  for (const QString& missing : DataFileNames()) {
    QTemporaryDir dir;
    ASSERT_TRUE(InstallDataFiles(dir.path()).Ok());
    const QString present = missing == "Dsty.X" ? "Dsgt.X" : "Dsty.X";
    // Marked with other contents, so that overwriting the file that was present would be noticed.
    Write(dir.filePath(present), "kept");
    ASSERT_TRUE(QFile::remove(dir.filePath(missing)));
    const InstallReport report = InstallDataFiles(dir.path());
    EXPECT_EQ(report.written, QStringList({missing}));
    EXPECT_EQ(ReadAll(dir.filePath(missing)), EmbeddedDataFile(missing));
    EXPECT_EQ(ReadAll(dir.filePath(present)), "kept");
  }
}

TEST(Installer, MissingDataFolderIsCreated) {
  QTemporaryDir dir;
  // Two levels are missing, so creating just the last folder would not be enough.
  const QString folder = dir.path() + "/share/Quellwyn/";
  EXPECT_TRUE(InstallDataFiles(folder).Ok());
  EXPECT_EQ(Entries(folder), QStringList({"Dsgt.X", "Dsty.X"}));
}

TEST(Installer, UnwritableFolderIsReportedWithoutWritingAnything) {
  QTemporaryDir dir;
  // A folder below a regular file cannot exist, whoever runs the test (even root).
  Write(dir.filePath("plain-file"), "x");
  const QString folder = dir.filePath("plain-file") + "/data";
  const InstallReport report = InstallDataFiles(folder);
  EXPECT_FALSE(report.Ok());
  EXPECT_EQ(report.failed, QStringList({"Dsty.X", "Dsgt.X"}));
  EXPECT_TRUE(report.written.isEmpty());
  EXPECT_EQ(Entries(dir.path()), QStringList({"plain-file"}));
}

// Restarting cannot mend any of these, so the report says what is in the way.
TEST(Installer, TheProblemNamesWhatStandsInTheWay) {
  struct Case {
    const char* what;
    QString folder;        // below the temporary folder
    QStringList make;      // paths to create first: "file:x" a file, "dir:x" a folder
    QString expectedPath;  // the path the problem names as the obstacle
    QString expectedWords;
  };
  const Case cases[] = {
      {"the data folder is a file",
       "Quellwyn",
       {"file:Quellwyn"},
       "Quellwyn",
       "是一个文件，不是文件夹"},
      {"a folder above it is a file",
       "share/Quellwyn",
       {"file:share"},
       "share",
       "是一个文件，不是文件夹"},
      {"a data file's name is taken by a folder",
       "Quellwyn",
       {"dir:Quellwyn/Dsty.X"},
       "Quellwyn/Dsty.X",
       "被一个文件夹占了"},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    for (const QString& item : c.make) {
      // Takes everything after the first colon, as a path relative to the temporary folder.
      const QString path = dir.filePath(item.section(':', 1));
      if (item.startsWith("file:")) {
        Write(path, "x");
      } else {
        // mkpath also creates the parents, so "dir:Quellwyn/Dsty.X" makes the data folder itself
        // too.
        ASSERT_TRUE(QDir().mkpath(path)) << c.what;
      }
    }
    const InstallReport report = InstallDataFiles(dir.filePath(c.folder));
    EXPECT_FALSE(report.Ok()) << c.what;
    // The quotation marks are part of the match. With a file at "share", a message naming
    // "share/Quellwyn" instead would contain the shorter path but not the closing mark right after
    // it.
    EXPECT_TRUE(report.problem.contains(QStringLiteral("“%1”").arg(dir.filePath(c.expectedPath))))
        << c.what << ": " << report.problem.toStdString();
    EXPECT_TRUE(report.problem.contains(c.expectedWords))
        << c.what << ": " << report.problem.toStdString();
    // The word is "please", which opens the request to the user.
    EXPECT_TRUE(report.problem.contains("请")) << c.what << ": says what to do";
  }
}

TEST(Installer, AFolderThatCannotBeWrittenIsSaidToLackPermission) {
  // Root may write whatever the permission bits say, so the failure could not be provoked.
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop this user (root) from writing";
  }
  QTemporaryDir dir;
  const QString folder = dir.filePath("Quellwyn");
  ASSERT_TRUE(QDir().mkdir(folder));
  // Read and execute let the folder be listed and entered, leaving writing as the one thing
  // denied.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const InstallReport report = InstallDataFiles(folder);
  // Write permission is given back so that QTemporaryDir can clear the folder even if something
  // did get written into it.
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(report.problem.contains("没有写入权限")) << report.problem.toStdString();
}

// Dsty.X comes first in the installer's order, so finding Dsgt.X written shows that one failure
// does not end the run.
TEST(Installer, ANameTakenByAFolderIsReportedAndTheOtherFileStillWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("Dsty.X"));
  const InstallReport report = InstallDataFiles(dir.path());
  EXPECT_EQ(report.failed, QStringList({"Dsty.X"}));
  EXPECT_EQ(report.written, QStringList({"Dsgt.X"}));
  // The folder in the way must survive; the installer may not remove it to make room.
  EXPECT_TRUE(QFileInfo(dir.filePath("Dsty.X")).isDir());
  EXPECT_TRUE(report.problem.contains("被一个文件夹占了")) << report.problem.toStdString();
}

}  // namespace
}  // namespace quellwyn::accompaniment
