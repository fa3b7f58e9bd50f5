// SPDX-License-Identifier: GPL-3.0-or-later
// The practice window 乐曲练习: opened from the loudspeaker menu, by a piece's file dropped on
// the piano or named on the command line. It hears every note the learner plays, and the keys
// typed in it play as they do here.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "app/main_form.h"
#include "practice/piece_files.h"
#include "practice/practice_window.h"
#include "songs/song_log.h"

namespace quellwyn::app {

void MainForm::PracticeDialogsOfForm::message(const QString& title, const QString& text) {
  dialogs_.message(Dialogs::Icon::Exclamation, title, text);
}

QString MainForm::PracticeDialogsOfForm::openFileName(const QString& title, const QString& filter) {
  return dialogs_.openFileName(title, filter);
}

void MainForm::connectPracticeHandlers() {
  setAcceptDrops(true);
  connect(notePath_, &NotePath::notePlayed, this, &MainForm::HearPlayedNote);
  connect(notePath_, &NotePath::noteReleased, this, [this](NoteSource, int key) {
    if (practiceWindow_) practiceWindow_->Released(key);
  });
}

void MainForm::HearPlayedNote(const PlayedNote& note) {
  // The saved take played back is not the learner playing.
  if (!practiceWindow_ || note.source == NoteSource::kPlayer) return;
  const bool held = note.source == NoteSource::kFullKeyboard || note.source == NoteSource::kMidiKeyboard;
  practiceWindow_->Struck(note.key, note.playedNs, held);
}

practice::PracticeWindow& MainForm::Practice() {
  if (practiceWindow_) return *practiceWindow_;
  songs::PracticeClock* clock = deps_.practiceClock;
  if (!clock) {
    ownPracticeClock_ = std::make_unique<songs::PracticeClock>();
    clock = ownPracticeClock_.get();
  }
  deps_.keepPieceSynth();
  practiceDialogs_ = std::make_unique<PracticeDialogsOfForm>(deps_.dialogs);
  practiceWindow_ = new practice::PracticeWindow(
      {.clock = *clock,
       .dialogs = *practiceDialogs_,
       .settingsFile = SettingsFile(),
       .songLogPath = songs::SongLogPath(state_.dataFolder),
       .nowNs = [this] { return NowNs(); },
       .setPrograms = deps_.setPiecePrograms,
       .forwardKey =
           [this](QKeyEvent& event, bool down) {
             if (down) {
               PlayKeyDown(event);
             } else {
               PlayKeyUp(event);
             }
           },
       .focusLost = [this] { ReleaseFullKeyboardKeys(); }},
      this);
  return *practiceWindow_;
}

void MainForm::ShowPracticeWindow() {
  Practice().ShowInFront();
}

void MainForm::OpenPiece(const QString& path) {
  practice::PracticeWindow& window = Practice();
  window.ShowInFront();
  window.OpenFile(path);
}

void MainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!practice::DroppedPieceFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* event) {
  const QString path = practice::DroppedPieceFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenPiece(path);
}

}  // namespace quellwyn::app
