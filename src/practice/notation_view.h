// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "practice/notation_scene.h"
#include "songs/judging.h"
#include "songs/practice_clock.h"

namespace quellwyn::practice {

// What a written note shows of the learner's playing.
enum class NoteMark { kNone, kPlayedRight, kMissed, kWaitedFor };

// What the staff view and the numbered view share: the scene, the clock they follow, the marks of
// each note from the controller's verdicts, and frames while the piece plays. Each draws the
// piece in its own way.
class NotationView : public QWidget {
  Q_OBJECT
 public:
  using PositionSource = std::function<songs::PracticeClock::Position(std::int64_t nowNs)>;
  using NowSource = std::function<std::int64_t()>;

  NotationView(PositionSource position, NowSource now, QWidget* parent = nullptr);

  void SetScene(std::shared_ptr<const NotationScene> scene);
  // One verdict per timeline note, as the controller keeps them.
  void SetVerdicts(std::vector<songs::NoteVerdict> verdicts);
  // 等待: the timeline notes of the chord the piece waits for; empty otherwise.
  void SetWaitingFor(std::vector<int> timelineNotes);
  // Frames follow the clock while it plays; otherwise the view repaints only on a change.
  void SetPlaying(bool playing);

  const NotationScene* scene() const { return scene_.get(); }
  NoteMark MarkOf(const notation::WrittenKey& key) const { return MarkOfNote(key.note); }
  // By the note of the piece (Piece::notes index).
  NoteMark MarkOfNote(int pieceNote) const;

  // The colours of the marks, the same in both views: green played right, red missed, and an
  // orange for the notes waited for.
  static QColor MarkColor(NoteMark mark, const QColor& ink);

 protected:
  // The place to draw now, from the clock.
  WrittenPlace PlaceNow() const;
  bool playing() const { return playing_; }
  std::int64_t NowNs() const { return now_(); }
  // A new piece, or new marks: a view that keeps pictures of its pages draws them again.
  virtual void SceneChanged() {}
  virtual void MarksChanged() {}
  // A frame while the piece plays: by default the whole view is painted again; a view that
  // knows what moved asks for less.
  virtual void Frame() { update(); }

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateTimer();

  PositionSource position_;
  NowSource now_;
  std::shared_ptr<const NotationScene> scene_;
  std::vector<songs::NoteVerdict> verdicts_;
  std::vector<int> waitingFor_;  // sorted
  QTimer frameTimer_;
  bool playing_ = false;
};

}  // namespace quellwyn::practice
