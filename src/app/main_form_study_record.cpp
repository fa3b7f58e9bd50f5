// SPDX-License-Identifier: GPL-3.0-or-later
// The study record: every quiz answer kept, shown in its own window beside the song log's passes,
// and practice that asks the notes missed most more often.
#include <QFile>
#include <QSettings>

#include "app/main_form.h"
#include "log/log.h"
#include "songs/song_log.h"
#include "songs/songbook.h"
#include "study/practice_questions.h"
#include "study/question_sets.h"
#include "study/study_record_window.h"

namespace quellwyn::app {
namespace {

// Reads the stored quiz answers for two uses: the record window, and the choice of questions for a
// run when practice is ticked. No copy is kept here; each use reads the file again, so a cleared
// record counts from the next run on. The tick itself lives in the settings file under this one
// key, which loading and saving share.
const QString kPracticeSetting = QStringLiteral("practiceWeakNotes");

}  // namespace

study::StudyRecord MainForm::ReadRecord() {
  study::StudyRecord record = study::ReadStudyRecord(study::StudyRecordPath(state_.dataFolder));
  // Said once a run: the same damaged lines are met at every reading.
  if (record.damagedLines > 0 && !damageSaid_) {
    // Only the first count is logged: with 3 damaged lines now and 4 at a later reading, the log
    // still says 3.
    log::Line("study", "%d damaged line(s) in the study record skipped", record.damagedLines);
    damageSaid_ = true;
  }
  return record;
}

void MainForm::ShowStudyRecord() {
  const songs::SongLog songLog = songs::ReadSongLog(songs::SongLogPath(state_.dataFolder));
  if (songLog.damagedLines > 0)
    log::Line("songs", "%d damaged line(s) in the song log skipped", songLog.damagedLines);
  // A piece of the songbook is shown by its title; a file by its name.
  const study::SongTitle songbookTitle = [](const QString& song) {
    for (const songs::SongbookEntry& entry : songs::Songbook()) {
      if (song.toStdString() == entry.id) return QString::fromStdString(entry.title);
    }
    return QString();
  };
  study::StudyRecordWindow window(
      ReadRecord(), songLog, songbookTitle, [this] { return ClearStudyRecord(); }, this);
  deps_.execModal(window);
  pictureArea_->setFocus(Qt::OtherFocusReason);
}

// Returns true only when no record file is left. Refusing the question or a failed removal gives
// false; a file that never existed counts as cleared.
bool MainForm::ClearStudyRecord() {
  if (!deps_.dialogs.ask(QStringLiteral("清除学习记录"),
                         QStringLiteral("清除全部学习记录吗？清除后无法恢复。"))) {
    return false;
  }
  QFile file(study::StudyRecordPath(state_.dataFolder));
  if (file.exists() && !file.remove()) {
    deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("提示"),
                          QStringLiteral("学习记录没有清除：%1").arg(file.errorString()));
    return false;
  }
  return true;
}

void MainForm::LoadPracticeSetting() {
  const QSettings settings(SettingsFile(), QSettings::IniFormat);
  // A missing file or key gives false, so practice is off until it is chosen.
  practiceWeakNotesItem_->setChecked(settings.value(kPracticeSetting, false).toBool());
}

void MainForm::ChoosePracticeWeakNotes(bool on) {
  practiceWeakNotesItem_->setChecked(on);
  QSettings settings(SettingsFile(), QSettings::IniFormat);
  // The value reaches the file at the latest when the settings object is destroyed at the end of
  // this function.
  settings.setValue(kPracticeSetting, on);
}

QStringList MainForm::QuestionsOfRun(int set) {
  // The ordinary questions need no record, so the file is read only for practice.
  if (!practiceWeakNotesItem_->isChecked()) return study::BuildQuestions(set);
  return study::BuildPracticeQuestions(set, study::StatsByNote(ReadRecord().answers),
                                       practiceRandom_);
}

}  // namespace quellwyn::app
