// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "app/main_form_fixture.h"
#include "recording/recording_file.h"
#include "recording/take_export.h"

namespace quellwyn::app {
namespace {

using testing::MainFormFixture;
using testing::Ui;

// Drives the export menu item of a started form, from a saved take to the file or message that
// results. A test saves a take where it needs one, presets the path the fake file dialog hands
// back, triggers the item, then inspects the data directory and the messages shown. The path has
// to be set before the trigger, because the dialog opens while events are processed inside the
// same helper.
struct ExportMenuTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override { form = &f.start(); }
  void save(const QString& take) {
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(recording::SaveRecording(recording::RecordingFilePath(f.dataFolder()), take).ok);
  }
  void exportTo(const QString& name) {
    // An empty name must stay an empty string, which stands for a cancelled dialog. Joined to the
    // directory, it would become a real path.
    f.dialogs.fileToSave = name.isEmpty() ? QString() : f.dataDir.filePath(name);
    form->findChild<QAction*>(QStringLiteral("exportItem"))->trigger();
    QCoreApplication::processEvents();  // the file dialog opens once the click has returned
  }
  QString lastMessage() const {
    return f.dialogs.shown.empty() ? QString() : f.dialogs.shown.back().text;
  }
};

TEST_F(ExportMenuTest, WritesTheTakeAsAMidiFileWithTheInstrumentChosen) {
  const QString take = QStringLiteral("250-39-500-43-500-46-END");
  save(take);
  Ui(*form).instrumentList->setCurrentIndex(5);
  exportTo(QStringLiteral("take.mid"));
  ASSERT_EQ(f.dialogs.typesOffered.size(), 4u);
  EXPECT_EQ(f.dialogs.typesOffered[0].extension, QStringLiteral("mid"));
  EXPECT_EQ(f.dialogs.typesOffered[3].name, QStringLiteral("Ogg Vorbis"));
  EXPECT_TRUE(f.dialogs.shown.empty()) << lastMessage().toStdString();
  QFile file(f.dataDir.filePath(QStringLiteral("take.mid")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), recording::MidiFileBytes(recording::NotesOfTake(take).notes, 5));
}

TEST_F(ExportMenuTest, RendersAudioByTheExtensionChosen) {
  save(QStringLiteral("10-39-END"));
  exportTo(QStringLiteral("take.flac"));
  EXPECT_TRUE(f.dialogs.shown.empty()) << lastMessage().toStdString();
  EXPECT_GT(QFileInfo(f.dataDir.filePath(QStringLiteral("take.flac"))).size(), 1000);
}

TEST_F(ExportMenuTest, SaysWhyNothingWasWritten) {
  struct Case {
    const char* take;  // nullptr: nothing saved
    const char* file;
    const char* message;
  } cases[] = {
      {nullptr, "take.mid", "没有录音可以导出，请先录音！"},
      {"0-39-END", "take.mid", "保存的录音已损坏，无法导出。"},
      {"10-39-END", "take.mp3",
       "录音没有导出：不认识的文件类型：take.mp3（可用 .mid、.wav、.flac、.ogg）"},
      {"10-39-END", "no/such/folder/take.mid", "录音没有导出："},
  };
  for (const Case& c : cases) {
    // Removing the file first keeps a take from the previous case out of a case that saves
    // nothing.
    QFile::remove(recording::RecordingFilePath(f.dataFolder()));
    if (c.take != nullptr) save(QString::fromUtf8(c.take));
    f.dialogs.shown.clear();
    exportTo(QString::fromUtf8(c.file));
    ASSERT_EQ(f.dialogs.shown.size(), 1u) << c.file;
    // Only the start is compared, so the last case can leave the reason after the colon open.
    EXPECT_TRUE(lastMessage().startsWith(QString::fromUtf8(c.message)))
        << lastMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.dataDir.filePath(QString::fromUtf8(c.file)))) << c.file;
  }
}

TEST_F(ExportMenuTest, ACancelledDialogWritesNothingAndSaysNothing) {
  save(QStringLiteral("10-39-END"));
  exportTo(QString());
  EXPECT_TRUE(f.dialogs.shown.empty());
  EXPECT_EQ(QDir(f.dataFolder()).entryList({QStringLiteral("*.mid")}, QDir::Files).size(), 0);
}

}  // namespace
}  // namespace quellwyn::app
