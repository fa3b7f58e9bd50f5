// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/notation_view.h"

#include <algorithm>

namespace quellwyn::practice {
namespace {

// A frame of 60 per second; the clock is read afresh for each.
constexpr int kFrameMs = 16;

}  // namespace

NotationView::NotationView(PositionSource position, NowSource now, QWidget* parent)
    : QWidget(parent), position_(std::move(position)), now_(std::move(now)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 180);
  setFocusPolicy(Qt::StrongFocus);
  frameTimer_.setInterval(kFrameMs);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, [this] { Frame(); });
}

void NotationView::SetScene(std::shared_ptr<const NotationScene> scene) {
  scene_ = std::move(scene);
  verdicts_.clear();
  waitingFor_.clear();
  SceneChanged();
  update();
}

void NotationView::SetVerdicts(std::vector<songs::NoteVerdict> verdicts) {
  if (verdicts == verdicts_) return;
  verdicts_ = std::move(verdicts);
  MarksChanged();
  update();
}

void NotationView::SetWaitingFor(std::vector<int> timelineNotes) {
  std::sort(timelineNotes.begin(), timelineNotes.end());
  if (timelineNotes == waitingFor_) return;
  waitingFor_ = std::move(timelineNotes);
  MarksChanged();
  update();
}

void NotationView::SetPlaying(bool playing) {
  // Told at every poll while a piece plays: frames come from the timer, not from each poll.
  if (playing && playing_) return;
  playing_ = playing;
  UpdateTimer();
  update();
}

NoteMark NotationView::MarkOfNote(int pieceNote) const {
  if (!scene_) return NoteMark::kNone;
  const int note = scene_->TimelineNoteOf(pieceNote);
  if (note < 0) return NoteMark::kNone;
  if (std::binary_search(waitingFor_.begin(), waitingFor_.end(), note))
    return NoteMark::kWaitedFor;
  if (static_cast<std::size_t>(note) >= verdicts_.size()) return NoteMark::kNone;
  switch (verdicts_[static_cast<std::size_t>(note)]) {
    case songs::NoteVerdict::kOnTime:
    case songs::NoteVerdict::kEarly:
    case songs::NoteVerdict::kLate:
      return NoteMark::kPlayedRight;
    case songs::NoteVerdict::kMissed:
      return NoteMark::kMissed;
    case songs::NoteVerdict::kPending:
      break;
  }
  return NoteMark::kNone;
}

QColor NotationView::MarkColor(NoteMark mark, const QColor& ink) {
  switch (mark) {
    case NoteMark::kPlayedRight:
      return {28, 150, 60};
    case NoteMark::kMissed:
      return {210, 40, 40};
    case NoteMark::kWaitedFor:
      return {230, 130, 20};
    case NoteMark::kNone:
      break;
  }
  return ink;
}

WrittenPlace NotationView::PlaceNow() const {
  if (!scene_) return {};
  return scene_->PlaceAt(position_(now_()).sec);
}

void NotationView::UpdateTimer() {
  if (playing_ && isVisible()) {
    if (!frameTimer_.isActive()) frameTimer_.start();
  } else {
    frameTimer_.stop();
  }
}

void NotationView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTimer();
}

void NotationView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTimer();
}

}  // namespace quellwyn::practice
