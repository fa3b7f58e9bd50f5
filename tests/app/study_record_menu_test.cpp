// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>

#include "app/main_form_fixture.h"
#include "songs/song_log.h"
#include "study/question_sets.h"
#include "study/staff_picture.h"
#include "study/study_record.h"

namespace quellwyn::app {
namespace {

using testing::ClickKey;
using testing::MainFormFixture;
using testing::Quiz;
using testing::Ui;

// Drives the main form's study menu against a data folder belonging to the fixture and checks what
// the record window shows and what stays on disk. Tests fill the folder by answering quiz
// questions, by writing record lines or by appending to the song log, then trigger the menu item.
// The window opens only when the event loop runs, so a test must set `f.onModal` first; that
// callback receives the dialog, reads its tables or clicks in it. `SetUp` has to start the form
// before the helpers can look anything up in it.
struct StudyRecordMenuTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override {
    form = &f.start();
    Ui(*form).chimeTimer->stop();
  }
  // Gives null when no action has that object name; the tests dereference the result unchecked, so
  // renaming a menu item crashes them here.
  QAction* item(const char* name) { return form->findChild<QAction*>(QLatin1String(name)); }
  // A click on "学习记录…": the window opens once the click has returned.
  void openRecord() {
    item("studyRecordItem")->trigger();
    QCoreApplication::processEvents();
  }
  QString recordPath() const { return study::StudyRecordPath(f.dataFolder()); }
  // Writes the record's file as it would be after `lines`.
  void writeRecord(const QByteArray& lines) {
    // WriteOnly truncates, so a second call replaces the record instead of adding to it. The file
    // is flushed and closed when `file` goes out of scope, before the form reads it.
    QFile file(recordPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
  }
  // Every line is a wrong answer, since `answered` is one above `asked`, and ends in a newline so
  // that other text can be joined on. Missed(34, 1) shows up as "G3|1|0|0%|0.9 秒".
  static QByteArray Missed(int asked, int times) {
    QByteArray lines;
    for (int i = 0; i < times; ++i) {
      lines += study::RecordLine({.time = QDateTime::currentDateTime(),
                                  .set = 0,
                                  .asked = asked,
                                  .answered = asked + 1,
                                  .right = false,
                                  .ms = 900}) +
               '\n';
    }
    return lines;
  }
  // The record window's table, row by row, cells joined by "|".
  static QStringList Rows(QDialog& window) {
    const auto* table = window.findChild<QTableWidget*>(QStringLiteral("noteTable"));
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      QStringList cells;
      // Each cell must hold an item, even an empty one, because a null item would be dereferenced.
      for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
      rows << cells.join(u'|');
    }
    return rows;
  }
};

TEST_F(StudyRecordMenuTest, TheMenuItemShowsTheAnswersGiven) {
  form->StartQuiz(2);  // list B begins with 22 (G2), then 17 (D2)
  Quiz(*form).AskNextQuestion();
  // The fixture's clock is moved by hand, so the 1500 ms between question and answer is exactly
  // the 1.5 秒 expected in the row.
  f.advance(1500);
  form->PlayComputerKey(86, 0);  // V: 39, wrong
  Quiz(*form).JudgeAnswer();
  Quiz(*form).AskNextQuestion();
  f.advance(500);
  ClickKey(*form, 17);
  Quiz(*form).JudgeAnswer();

  QStringList rows;
  QString title;
  f.onModal = [&](QDialog& window) {
    title = window.windowTitle();
    rows = Rows(window);
  };
  // Counted after the quiz, so that dialogs shown while answering do not enter the comparison.
  const int verdicts = f.modalsShown;
  item("studyRecordItem")->trigger();
  EXPECT_EQ(f.modalsShown, verdicts) << "the click returns before the window opens";
  QCoreApplication::processEvents();
  EXPECT_EQ(f.modalsShown, verdicts + 1);
  EXPECT_EQ(item("studyRecordItem")->text(), QStringLiteral("学习记录…"));
  EXPECT_EQ(title, QStringLiteral("学习记录"));
  EXPECT_EQ(rows, (QStringList{QStringLiteral("G2|1|0|0%|1.5 秒"),
                               QStringLiteral("D2|1|1|100%|0.5 秒")}));
}

TEST_F(StudyRecordMenuTest, ClearingAsksAndThenRemovesTheRecord) {
  writeRecord(Missed(34, 2));
  f.onModal = [&](QDialog& window) {
    window.findChild<QPushButton*>(QStringLiteral("clearButton"))->click();
  };
  openRecord();
  // The button is clicked inside `onModal`, so the question has been put and answered by the time
  // `openRecord` returns.
  ASSERT_EQ(f.dialogs.asked.size(), 1u);
  EXPECT_EQ(f.dialogs.asked[0], QStringLiteral("清除全部学习记录吗？清除后无法恢复。"));
  EXPECT_TRUE(QFile::exists(recordPath())) << "the answer was no";

  f.dialogs.answerToAsk = true;
  openRecord();
  EXPECT_FALSE(QFile::exists(recordPath()));
  EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST_F(StudyRecordMenuTest, DamagedLinesAreSkippedAndSaidOnce) {
  // Two of the three lines are bad: plain text and an object cut off after its key. The good one
  // between them must survive.
  writeRecord("not an answer\n" + Missed(34, 1) + "{\"time\":\n");
  QStringList rows;
  f.onModal = [&](QDialog& window) { rows = Rows(window); };
  ::testing::internal::CaptureStderr();
  openRecord();
  // The second opening reads the same bad lines; comparing the whole captured text makes a
  // repeated message fail.
  openRecord();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "study: 2 damaged line(s) in the study record skipped\n");
  EXPECT_EQ(rows, QStringList{QStringLiteral("G3|1|0|0%|0.9 秒")});
}

TEST_F(StudyRecordMenuTest, ThePiecesOfTheSongLogInTheDataFolderShowOnTheSongsPage) {
  songs::SongPass pass{.time = QDateTime::currentDateTime(),
                       .song = f.dataFolder() + QStringLiteral("/欢乐颂.mid"),
                       .notes = 10,
                       .onTime = 8,
                       .missed = 2,
                       .accuracy = 0.8};
  ASSERT_EQ(songs::AppendSongPass(songs::SongLogPath(f.dataFolder()), pass), QString());
  // A piece of the songbook is kept by its id and shown by its title.
  pass.song = QStringLiteral("twinkle");
  pass.time = pass.time.addSecs(60);
  ASSERT_EQ(songs::AppendSongPass(songs::SongLogPath(f.dataFolder()), pass), QString());
  QFile log(songs::SongLogPath(f.dataFolder()));
  ASSERT_TRUE(log.open(QIODevice::Append));
  log.write("damaged\n");
  // Closing flushes the damaged line to disk before the window reads the log.
  log.close();
  QStringList rows;
  f.onModal = [&](QDialog& window) {
    const auto* table = window.findChild<QTableWidget*>(QStringLiteral("songTable"));
    for (int r = 0; r < table->rowCount(); ++r)
      rows << table->item(r, 0)->text() + u'|' + table->item(r, 2)->text();
  };
  ::testing::internal::CaptureStderr();
  openRecord();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "songs: 1 damaged line(s) in the song log skipped\n");
  // Row order is not under test; sorting puts 小 before 欢 by code unit, as in the expected list.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("小星星|80%"), QStringLiteral("欢乐颂.mid|80%")}));
}

TEST_F(StudyRecordMenuTest, PracticeAsksTheNoteMissedMostMoreOftenAndIsKept) {
  QAction* practice = item("practiceWeakNotesItem");
  EXPECT_EQ(practice->text(), QStringLiteral("多练易错音"));
  EXPECT_TRUE(practice->isCheckable());
  EXPECT_FALSE(practice->isChecked()) << "off by default";
  writeRecord(Missed(34, 200));
  practice->trigger();
  EXPECT_TRUE(practice->isChecked());

  // Set 0 asks 23 treble notes, 34 (G3) among them, each once when practice is off.
  QList<QImage> pictures;
  // Drawn at the form's own pixel ratio, since images of different sizes never compare equal.
  for (const QString& item : study::SetItems(0)) {
    const study::StaffPictureRef ref = study::PictureOfItem(0, item);
    pictures << study::StaffPicture(ref.clef, ref.index, form->devicePixelRatioF()).toImage();
  }
  const QImage weak =
      study::StaffPicture(study::Clef::kTreble, 34, form->devicePixelRatioF()).toImage();
  form->StartQuiz(0);
  int weakAsked = 0;
  for (int q = 0; q < study::RunLength(0); ++q) {
    Quiz(*form).AskNextQuestion();
    const QImage shown = Ui(*form).pictureArea->picture().toImage();
    EXPECT_TRUE(pictures.contains(shown)) << "question " << q << " is not of the set";
    weakAsked += shown == weak ? 1 : 0;
    ClickKey(*form, 0);
    Quiz(*form).JudgeAnswer();
  }
  // Weight 201 against 22 of weight 1, never twice in a row: about every other question.
  EXPECT_GE(weakAsked, 6);

  form->Unload();
  testing::FakeMidiOut midi;
  testing::FakeDialogs dialogs;
  // The second form shares only the data folder with the first, so the tick has to come from what
  // was kept there. Its fakes are declared before it and so outlive it.
  MainForm next(MainFormDeps{.midiOut = midi, .dialogs = dialogs, .dataFolder = f.dataFolder()});
  next.Load();
  EXPECT_TRUE(next.findChild<QAction*>(QStringLiteral("practiceWeakNotesItem"))->isChecked());
}

}  // namespace
}  // namespace quellwyn::app
