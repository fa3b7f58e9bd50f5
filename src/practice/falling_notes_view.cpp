// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/falling_notes_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "practice/keyboard_columns.h"

namespace quellwyn::practice {
namespace {

using songs::NoteVerdict;
using songs::TimedNote;

const QColor kBackground(30, 32, 38);
const QColor kOctaveLine(48, 51, 60);
// Kept apart from the grey of the other parts, so a bar line never reads as a note.
const QColor kBarLine(92, 98, 112);
const QColor kBarNumber(170, 174, 186);
const QColor kHitLine(220, 80, 60);
const QColor kWhiteKeyFace(250, 250, 246);
const QColor kBlackKeyFace(28, 28, 30);
const QColor kKeyEdge(110, 110, 110);

// A frame of 60 per second; the clock is read afresh for each.
constexpr int kFrameMs = 16;

struct Layout {
  double width = 0;
  double fallHeight = 0;     // the falling area, from the top to the keys
  double keysHeight = 0;
  double pixelsPerSec = 0;   // of the piece's own seconds, at the tempo it moves at
  double now = 0;
  double shownSec = 0;       // piece seconds from the keys to the top

  double YOf(double sec) const { return fallHeight - (sec - now) * pixelsPerSec; }
};

Layout LayoutOf(QSizeF size, const songs::PracticeClock::Position& at) {
  Layout layout;
  layout.width = size.width();
  const double white = size.width() / kWhiteKeyCount;
  layout.keysHeight = std::clamp(white * 5.5, 24.0, size.height() * 0.3);
  layout.fallHeight = std::max(1.0, size.height() - layout.keysHeight);
  const double factor = at.factor > 0 ? at.factor : 1.0;
  layout.shownSec = FallingNotesView::kShownRealSec * factor;
  layout.pixelsPerSec = layout.fallHeight / layout.shownSec;
  layout.now = at.sec;
  return layout;
}

QColor LitColor(songs::Hand hand) {
  return FallingNotesView::HandColor(hand).lighter(125);
}

}  // namespace

FallingNotesView::FallingNotesView(PositionSource position, NowSource now, QWidget* parent)
    : QWidget(parent), position_(std::move(position)), now_(std::move(now)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 180);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("下落音符"));
  frameTimer_.setInterval(kFrameMs);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QColor FallingNotesView::HandColor(songs::Hand hand) {
  switch (hand) {
    case songs::Hand::kRight:
      return {64, 178, 84};
    case songs::Hand::kLeft:
      return {62, 128, 220};
    case songs::Hand::kOther:
      break;
  }
  return {140, 140, 146};
}

QColor FallingNotesView::WrongColor() {
  return {222, 48, 48};
}

QColor FallingNotesView::PlayedColor() {
  return {240, 190, 40};
}

void FallingNotesView::SetScene(FallingNotesScene scene) {
  scene_ = std::move(scene);
  longestSec_ = 0;
  if (scene_.timeline) {
    for (const TimedNote& note : scene_.timeline->notes)
      longestSec_ = std::max(longestSec_, note.endSec - note.startSec);
  }
  verdicts_.clear();
  update();
}

void FallingNotesView::SetVerdicts(std::vector<songs::NoteVerdict> verdicts) {
  if (verdicts == verdicts_) return;
  verdicts_ = std::move(verdicts);
  update();
}

void FallingNotesView::SetLearnerMarks(const std::array<LearnerMark, base::kKeyCount>& marks) {
  if (marks == marks_) return;
  marks_ = marks;
  update();
}

void FallingNotesView::SetLoop(std::optional<std::pair<double, double>> seconds) {
  if (seconds == loop_) return;
  loop_ = seconds;
  update();
}

void FallingNotesView::SetPlaying(bool playing) {
  // The window tells it at every poll of the controller while a piece plays: a repaint for each
  // would come between the timer's frames, half as many again. Stopped, the place may have moved.
  if (playing && playing_) return;
  playing_ = playing;
  UpdateTimer();
  update();
}

void FallingNotesView::UpdateTimer() {
  if (playing_ && isVisible()) {
    if (!frameTimer_.isActive()) frameTimer_.start();
  } else {
    frameTimer_.stop();
  }
}

void FallingNotesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTimer();
}

void FallingNotesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTimer();
}

std::pair<std::size_t, std::size_t> FallingNotesView::NotesBetween(double fromSec,
                                                                  double toSec) const {
  if (!scene_.timeline) return {0, 0};
  const auto& notes = scene_.timeline->notes;
  // Sorted by start: a note still sounding at `fromSec` started at most the longest note before.
  const auto first = std::lower_bound(
      notes.begin(), notes.end(), fromSec - longestSec_,
      [](const TimedNote& note, double sec) { return note.startSec < sec; });
  const auto last = std::upper_bound(
      first, notes.end(), toSec, [](double sec, const TimedNote& note) { return sec < note.startSec; });
  return {static_cast<std::size_t>(first - notes.begin()),
          static_cast<std::size_t>(last - notes.begin())};
}

void FallingNotesView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  Render(painter, size(), position_(now_()));
}

void FallingNotesView::Render(QPainter& painter, QSizeF size,
                              const songs::PracticeClock::Position& at) const {
  const Layout layout = LayoutOf(size, at);
  // Straight edges (lines, keys) are drawn without antialiasing: it costs most of a frame on a
  // scaled screen and makes them no sharper; the rounded bars and the numbers keep it.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRectF(QPointF(0, 0), size), kBackground);

  // Octave lines at every C, so the eye finds a key's column from the top.
  painter.setPen(QPen(kOctaveLine, 1));
  for (int key = 0; key < base::kKeyCount; ++key) {
    if (!base::IsC(key)) continue;
    const double x = KeyColumnOf(key, layout.width).left;
    painter.drawLine(QLineF(x, 0, x, layout.fallHeight));
  }

  const double white = layout.width / kWhiteKeyCount;
  QFont font = painter.font();
  font.setPixelSize(std::max(9, static_cast<int>(std::lround(std::min(white * 0.75, 16.0)))));
  painter.setFont(font);
  const double textHeight = font.pixelSize() * 1.2;

  // What the falling area shows, as stretches of the piece: up to the top, or with a loop up to
  // its end and then its start again, as many times as the height holds.
  struct Span {
    double from, to, shift;  // piece seconds [from, to), drawn `shift` later
  };
  std::vector<Span> spans;
  const double top = layout.now + layout.shownSec;
  if (loop_ && loop_->second > loop_->first) {
    const double length = loop_->second - loop_->first;
    spans.push_back({layout.now, std::min(top, loop_->second), 0.0});
    for (double shift = loop_->second - loop_->first; loop_->first + shift < top; shift += length)
      spans.push_back({loop_->first, std::min(loop_->second, top - shift), shift});
  } else {
    spans.push_back({layout.now, top, 0.0});
  }

  // Bar lines with their numbers, across the falling area.
  for (const Span& span : spans) {
    if (!scene_.timeline) break;
    const auto& starts = scene_.timeline->barStartSec;
    auto bar = std::lower_bound(starts.begin(), starts.end(), span.from);
    for (; bar != starts.end() && *bar <= span.to; ++bar) {
      const double y = layout.YOf(*bar + span.shift);
      painter.setPen(QPen(kBarLine, 1));
      painter.drawLine(QLineF(0, y, layout.width, y));
      const int number = static_cast<int>(bar - starts.begin()) + 1;
      if (number > scene_.timeline->barCount() || *bar >= span.to) continue;  // an end
      painter.setPen(kBarNumber);
      painter.drawText(QRectF(4, y - textHeight, white * 6, textHeight),
                       Qt::AlignLeft | Qt::AlignBottom, QString::number(number));
    }
  }

  // The notes in view, white keys' first so that a black key's bar lies on top.
  std::array<const TimedNote*, base::kKeyCount> sounding{};
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (int pass = 0; pass < 2 && scene_.timeline; ++pass) {
    for (const Span& span : spans) {
      const auto [first, last] = NotesBetween(span.from, span.to);
      for (std::size_t i = first; i < last; ++i) {
        const TimedNote& note = scene_.timeline->notes[i];
        if (note.endSec <= span.from || note.startSec >= span.to || !base::IsKey(note.key)) continue;
        // Before a loop's start or, after the first stretch, still sounding from before it.
        if (loop_ && note.startSec < loop_->first) continue;
        if (span.shift > 0 && note.startSec < span.from) continue;
        const KeyColumn column = KeyColumnOf(note.key, layout.width);
        if (column.black != (pass == 1)) continue;
        if (span.shift == 0 && note.startSec <= layout.now)
          sounding[static_cast<std::size_t>(note.key)] = &note;
        const double bottom = std::min(layout.YOf(note.startSec + span.shift), layout.fallHeight);
        const double barTop =
            std::max(layout.YOf(std::min(note.endSec, loop_ ? span.to : note.endSec) + span.shift), -2.0);
        const QRectF bar(column.left + 1, barTop, column.width - 2, std::max(2.0, bottom - barTop - 1));
        // A coming pass of a loop is yet to be played: it shows no verdict of the last.
        const NoteVerdict verdict =
            span.shift == 0 && i < verdicts_.size() ? verdicts_[i] : NoteVerdict::kPending;
        QColor fill = HandColor(note.hand);
        if (verdict == NoteVerdict::kMissed) fill = fill.darker(190);
        painter.setPen(verdict == NoteVerdict::kEarly || verdict == NoteVerdict::kLate
                           ? QPen(PlayedColor(), 2)
                           : QPen(fill.darker(140), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(bar, std::min(4.0, column.width / 3), std::min(4.0, column.width / 3));
        const std::size_t index = static_cast<std::size_t>(note.index);
        const int finger = index < scene_.fingers.size() ? scene_.fingers[index] : 0;
        if (finger > 0 && bar.height() >= textHeight) {
          painter.setPen(Qt::white);
          painter.drawText(QRectF(bar.left() - white, bar.bottom() - textHeight,
                                  bar.width() + 2 * white, textHeight),
                           Qt::AlignHCenter | Qt::AlignVCenter, QString::number(finger));
        }
      }
    }
  }

  // The keyboard: the program's sounding notes in their hand's colour, the learner's keys over them.
  auto keyFace = [&](int key, const KeyColumn& column) {
    const auto k = static_cast<std::size_t>(key);
    if (marks_[k] == LearnerMark::kWrong) return WrongColor();
    if (marks_[k] == LearnerMark::kPlayed) return PlayedColor();
    if (sounding[k]) return LitColor(sounding[k]->hand);
    return column.black ? kBlackKeyFace : kWhiteKeyFace;
  };
  const double keysTop = layout.fallHeight;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(kKeyEdge, 1));
  for (int key = 0; key < base::kKeyCount; ++key) {
    const KeyColumn column = KeyColumnOf(key, layout.width);
    if (column.black) continue;
    painter.setBrush(keyFace(key, column));
    painter.drawRect(QRectF(column.left, keysTop, column.width, layout.keysHeight));
  }
  for (int key = 0; key < base::kKeyCount; ++key) {
    const KeyColumn column = KeyColumnOf(key, layout.width);
    if (!column.black) continue;
    painter.setBrush(keyFace(key, column));
    painter.drawRect(QRectF(column.left, keysTop, column.width, layout.keysHeight * 0.62));
  }
  painter.setPen(QPen(kHitLine, 2));
  painter.drawLine(QLineF(0, keysTop, layout.width, keysTop));
}

}  // namespace quellwyn::practice
