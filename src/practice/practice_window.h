// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "practice/falling_notes_view.h"
#include "practice/notation_view.h"
#include "practice/practice_controller.h"
#include "practice/practice_dialogs.h"
#include "practice/score_panel.h"
#include "songs/piece.h"

class QKeyEvent;

namespace quellwyn::practice {

// What the practice window needs from the program, passed in so that tests stand in for it.
struct PracticeWindowDeps {
  songs::PracticeClock& clock;
  PracticeDialogs& dialogs;
  // settings.ini of the data folder: the window's place and the files opened before.
  QString settingsFile = {};
  // The song record; empty: passes are not written.
  QString songLogPath = {};
  std::function<std::int64_t()> nowNs;
  // A new piece's program for each of its 16 channels (-1 where the file sets none).
  std::function<void(const std::vector<int>& programs)> setPrograms = [](const std::vector<int>&) {};
  // Keys typed here play as in the piano's own window: `down` false when one is let go.
  std::function<void(QKeyEvent& event, bool down)> forwardKey = [](QKeyEvent&, bool) {};
  // The window lost the focus: keys held down will not report their release here.
  std::function<void()> focusLost = [] {};
  std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };
};

// How the piece is shown: 瀑布 (falling notes), 五线谱 (the grand staff), 简谱.
enum class PieceView { kFalling, kStaff, kNumbered };

// 乐曲练习: the song list, the piece in the view the learner chose, the controls of the
// controller and the score of the last pass. It owns its controls and hands every decision to the
// controller.
class PracticeWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit PracticeWindow(PracticeWindowDeps deps, QWidget* parent = nullptr);
  ~PracticeWindow() override;

  // A learner's file: true when it opened; otherwise "无法打开乐曲：" and the reason, and
  // nothing changes.
  bool OpenFile(const QString& path);
  bool OpenSongbookPiece(const std::string& id);
  // Shows the window, and brings it to the front.
  void ShowInFront();

  PieceView pieceView() const { return static_cast<PieceView>(views_->currentIndex()); }
  void ShowPieceView(PieceView view);

  // The learner's keys, from every source.
  void Struck(int key, std::int64_t playedNs, bool held);
  void Released(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createControls();
  QWidget* createSongColumn();
  QWidget* createControlRows();
  void connectControls();
  void Open(const songs::Piece& piece, const QString& song, const QString& shownTitle);
  void ListSongs();
  void SongChosen(QListWidgetItem* item);
  void OpenChosenFile();
  void TogglePlay();
  void ApplyLoop();
  void PositionChosen(int bar);
  // What the controller decided, on the controls and the view.
  void ShowState();
  void ShowPass(const PassResult& result);
  void SaveGeometry() const;
  void RestoreGeometry();

  PracticeWindowDeps deps_;
  PracticeController controller_;
  QStringList recent_;
  std::map<QString, double> best_;

  QListWidget* songList_ = nullptr;
  QPushButton* openButton_ = nullptr;
  ScorePanel* scorePanel_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QStackedWidget* views_ = nullptr;  // by PieceView
  FallingNotesView* view_ = nullptr;
  // The written views, 五线谱 and 简谱, which follow the same scene.
  std::vector<NotationView*> notationViews_;
  QButtonGroup* viewButtons_ = nullptr;
  QPushButton* playButton_ = nullptr;
  QPushButton* startOverButton_ = nullptr;
  QButtonGroup* modes_ = nullptr;
  QButtonGroup* handButtons_ = nullptr;
  QSpinBox* tempoBox_ = nullptr;
  QCheckBox* loopBox_ = nullptr;
  QSpinBox* loopFrom_ = nullptr;
  QSpinBox* loopTo_ = nullptr;
  QSlider* positionBar_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  // A tap's light goes out after a while, even with the clock stopped.
  QTimer tapLight_;
};

}  // namespace quellwyn::practice
