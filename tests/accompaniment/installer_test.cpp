// Writing the two music data files into the data folder on first start.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "accompaniment/data_file_installer.h"

namespace quellwyn::accompaniment {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(Installer, EmbeddedFilesAreTheGeneratedStyleAndSegment) {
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
  ASSERT_TRUE(InstallDataFiles(dir.path()).Ok());
  Write(dir.filePath("Dsty.X"), "not a style at all");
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

TEST(Installer, ANameTakenByAFolderIsReportedAndTheOtherFileStillWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("Dsty.X"));
  const InstallReport report = InstallDataFiles(dir.path());
  EXPECT_EQ(report.failed, QStringList({"Dsty.X"}));
  EXPECT_EQ(report.written, QStringList({"Dsgt.X"}));
  EXPECT_TRUE(QFileInfo(dir.filePath("Dsty.X")).isDir());
}

}  // namespace
}  // namespace quellwyn::accompaniment
