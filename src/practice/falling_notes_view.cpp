// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/falling_notes_view.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "practice/frame_thread.h"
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
// Pixels around what a frame marks as drawn: a pen of 2 reaches 1 past a box, its antialiased
// edge 1 more, a glyph a little past its text box.
constexpr double kMarkMargin = 3;

// A frame of 60 per second; the clock is read afresh for each.
constexpr int kFrameMs = 16;
constexpr std::int64_t kFrameNs = std::int64_t{kFrameMs} * 1'000'000;
// A frame is copied to the screen in strips of at most this many device rows: Qt hands a fill
// of 96 rows or more to threads of its own and waits for them, which for the few pixels that
// change costs more than the copy (and put a tail on the paint).
constexpr int kCopyRows = 64;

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

// The notes of `notes` (sorted by start) that may be in view between `fromSec` and `toSec`, as a
// range of indexes: a note still sounding at `fromSec` started at most `longestSec` before.
std::pair<std::size_t, std::size_t> NotesBetween(const std::vector<TimedNote>& notes,
                                                 double longestSec, double fromSec, double toSec) {
  const auto first =
      std::lower_bound(notes.begin(), notes.end(), fromSec - longestSec,
                       [](const TimedNote& note, double sec) { return note.startSec < sec; });
  const auto last =
      std::upper_bound(first, notes.end(), toSec,
                       [](double sec, const TimedNote& note) { return sec < note.startSec; });
  return {static_cast<std::size_t>(first - notes.begin()),
          static_cast<std::size_t>(last - notes.begin())};
}

// A region of device pixels in the widget's own coordinates, each rectangle grown to whole ones.
QRegion LogicalRegion(const QRegion& pixels, qreal dpr) {
  if (dpr == 1.0) return pixels;
  QRegion logical;
  for (const QRect& r : pixels)
    logical += QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect();
  return logical;
}

}  // namespace

// What a frame shows besides the clock's place. A frame drawn ahead holds its own, so the window
// may go on changing the view's meanwhile.
struct FallingNotesView::Content {
  std::shared_ptr<const FallingNotesScene> scene = std::make_shared<const FallingNotesScene>();
  // The longest note, so that a binary search by start also finds the notes still sounding.
  double longestSec = 0;
  std::shared_ptr<const std::vector<NoteVerdict>> verdicts =
      std::make_shared<const std::vector<NoteVerdict>>();
  std::optional<std::pair<double, double>> loop;
  std::array<LearnerMark, base::kKeyCount> marks{};
};

FallingNotesView::FallingNotesView(PositionSource position, NowSource now, QWidget* parent)
    : QWidget(parent),
      position_(std::move(position)),
      now_(std::move(now)),
      content_(std::make_shared<const Content>()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 180);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("下落音符"));
  frameTimer_.setInterval(kFrameMs);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, &FallingNotesView::NextFrame);
}

FallingNotesView::~FallingNotesView() = default;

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
  Change([&](Content& content) {
    content.longestSec = 0;
    if (scene.timeline) {
      for (const TimedNote& note : scene.timeline->notes)
        content.longestSec = std::max(content.longestSec, note.endSec - note.startSec);
    }
    content.scene = std::make_shared<const FallingNotesScene>(std::move(scene));
    content.verdicts = std::make_shared<const std::vector<NoteVerdict>>();
  });
}

void FallingNotesView::SetVerdicts(std::vector<songs::NoteVerdict> verdicts) {
  if (verdicts == *content_->verdicts) return;
  Change([&](Content& content) {
    content.verdicts = std::make_shared<const std::vector<NoteVerdict>>(std::move(verdicts));
  });
}

void FallingNotesView::SetLearnerMarks(const std::array<LearnerMark, base::kKeyCount>& marks) {
  if (marks == content_->marks) return;
  Change([&](Content& content) { content.marks = marks; });
}

void FallingNotesView::SetLoop(std::optional<std::pair<double, double>> seconds) {
  if (seconds == content_->loop) return;
  Change([&](Content& content) { content.loop = seconds; });
}

void FallingNotesView::Change(const std::function<void(Content&)>& change) {
  auto next = std::make_shared<Content>(*content_);
  change(*next);
  content_ = std::move(next);
  // Drawn ahead, the frame due next is drawn again with the change; a paint here would draw
  // the whole frame on this thread, in the middle of the keys that caused it.
  if (shown_.isNull())
    update();
  else
    AskFrame();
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
    if (frameTimer_.isActive()) return;
    frameTimer_.start();
    // The first frame is painted here (the caller's update), and asks for the next.
    nextShowNs_ = now_() + kFrameNs;
  } else {
    frameTimer_.stop();
    DropShown();
    if (frames_) frames_->Clear();
  }
}

bool FallingNotesView::DrawsAhead() const {
  const qreal dpr = devicePixelRatioF();
  return dpr == std::floor(dpr);
}

bool FallingNotesView::FitsView(const QImage& image) const {
  const qreal dpr = devicePixelRatioF();
  return !image.isNull() && image.devicePixelRatio() == dpr &&
         image.size() == (QSizeF(size()) * dpr).toSize() && image.format() == ScreenFormat();
}

void FallingNotesView::DropShown() {
  shownDrawn_ = QRegion();
  if (shown_.isNull()) return;
  if (frames_)
    frames_->GiveBack(std::exchange(shown_, QImage()));
  else
    shown_ = QImage();
}

void FallingNotesView::NextFrame() {
  if (!DrawsAhead()) {
    DropShown();
    update();
    return;
  }
  if (std::optional<FrameThread::Frame> frame = frames_ ? frames_->TakeFinished() : std::nullopt) {
    if (!FitsView(frame->image)) {
      // Drawn for the size the view had before: this frame is painted here instead.
      frames_->GiveBack(std::move(frame->image));
      DropShown();
      update();
    } else {
      // Told against the frame on the screen, only the pixels that differ are copied. Told
      // against another (the thread was late, or a frame was dropped since), what either frame
      // drew over the layer both share, since both fit the view. With none, all of it.
      const qreal dpr = frame->image.devicePixelRatio();
      const QRegion changed = shown_.isNull() ? QRegion(rect())
                              : frame->shownKey == shown_.cacheKey()
                                  ? LogicalRegion(frame->changed, dpr)
                                  : LogicalRegion(frame->drawn | shownDrawn_, dpr);
      DropShown();
      shown_ = std::move(frame->image);
      shownDrawn_ = std::move(frame->drawn);
      if (!changed.isEmpty()) update(changed);
    }
  }
  nextShowNs_ = now_() + kFrameNs;
  AskFrame();
}

QImage::Format FallingNotesView::ScreenFormat() const {
  const QPaintDevice* screen = backingStore() ? backingStore()->paintDevice() : nullptr;
  if (!screen || screen->devType() != QInternal::Image) return QImage::Format_Invalid;
  const auto* image = static_cast<const QImage*>(screen);
  return image->depth() == 32 ? image->format() : QImage::Format_Invalid;
}

void FallingNotesView::AskFrame() {
  // Not before the window has its image on the screen (its first paint): the frame's format is
  // that image's, so that copying a frame there is a copy, not a conversion.
  if (ScreenFormat() == QImage::Format_Invalid) return;
  if (!frames_) frames_ = std::make_unique<FrameThread>();
  const qreal dpr = devicePixelRatioF();
  FrameThread::Job job;
  job.pixels = (QSizeF(size()) * dpr).toSize();
  job.dpr = dpr;
  job.format = ScreenFormat();
  // Sampled here, on this thread, for the moment the frame will be on the screen.
  // The font is a copy: Draw sizes its own before any text, so no font's engine is shared.
  job.draw = [content = content_, at = position_(nextShowNs_), size = QSizeF(size()),
              font = font()](QPainter& painter) {
    painter.setFont(font);
    QRegion drawn;
    Draw(painter, size, *content, at, &drawn);
    return drawn;
  };
  job.shown = shown_;
  job.shownDrawn = shownDrawn_;
  frames_->Draw(std::move(job));
}

void FallingNotesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTimer();
}

void FallingNotesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTimer();
}

void FallingNotesView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (FitsView(shown_)) {
    const qreal dpr = shown_.devicePixelRatio();
    const int rows = std::max(1, static_cast<int>(kCopyRows / dpr));
    // Every pixel of a frame is opaque: copied, not blended, in a format with alpha too.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region()) {
      for (int top = r.top(); top <= r.bottom(); top += rows) {
        const QRect strip(r.left(), top, r.width(), std::min(rows, r.bottom() + 1 - top));
        painter.drawImage(strip, shown_,
                          QRectF(QPointF(strip.topLeft()) * dpr, QSizeF(strip.size()) * dpr));
      }
    }
    return;
  }
  DropShown();
  Render(painter, size(), position_(now_()));
  // Playing, the frame after this one is drawn ahead (its first chance, when playing starts).
  if (frameTimer_.isActive() && DrawsAhead()) AskFrame();
}

void FallingNotesView::Render(QPainter& painter, QSizeF size,
                              const songs::PracticeClock::Position& at, QRegion* drawn) const {
  Draw(painter, size, *content_, at, drawn);
}

void FallingNotesView::Draw(QPainter& painter, QSizeF size, const Content& content,
                            const songs::PracticeClock::Position& at, QRegion* drawn) {
  // What is drawn over the layer every frame of this size shares, with a margin for the pens,
  // the antialiased edges and the glyphs that reach past their box.
  const auto mark = [drawn](const QRectF& r) {
    if (drawn)
      *drawn += r.adjusted(-kMarkMargin, -kMarkMargin, kMarkMargin, kMarkMargin).toAlignedRect();
  };
  const FallingNotesScene& scene = *content.scene;
  const std::vector<NoteVerdict>& verdicts = *content.verdicts;
  const std::optional<std::pair<double, double>>& loop = content.loop;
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
  if (loop && loop->second > loop->first) {
    const double length = loop->second - loop->first;
    spans.push_back({layout.now, std::min(top, loop->second), 0.0});
    for (double shift = loop->second - loop->first; loop->first + shift < top; shift += length)
      spans.push_back({loop->first, std::min(loop->second, top - shift), shift});
  } else {
    spans.push_back({layout.now, top, 0.0});
  }

  // Bar lines with their numbers, across the falling area.
  for (const Span& span : spans) {
    if (!scene.timeline) break;
    const auto& starts = scene.timeline->barStartSec;
    auto bar = std::lower_bound(starts.begin(), starts.end(), span.from);
    for (; bar != starts.end() && *bar <= span.to; ++bar) {
      const double y = layout.YOf(*bar + span.shift);
      painter.setPen(QPen(kBarLine, 1));
      painter.drawLine(QLineF(0, y, layout.width, y));
      mark(QRectF(0, y, layout.width, 0));
      const int number = static_cast<int>(bar - starts.begin()) + 1;
      if (number > scene.timeline->barCount() || *bar >= span.to) continue;  // an end
      painter.setPen(kBarNumber);
      const QRectF numberBox(4, y - textHeight, white * 6, textHeight);
      painter.drawText(numberBox, Qt::AlignLeft | Qt::AlignBottom, QString::number(number));
      mark(numberBox);
    }
  }

  // The notes in view, white keys' first so that a black key's bar lies on top.
  std::array<const TimedNote*, base::kKeyCount> sounding{};
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (int pass = 0; pass < 2 && scene.timeline; ++pass) {
    for (const Span& span : spans) {
      const auto [first, last] =
          NotesBetween(scene.timeline->notes, content.longestSec, span.from, span.to);
      for (std::size_t i = first; i < last; ++i) {
        const TimedNote& note = scene.timeline->notes[i];
        if (note.endSec <= span.from || note.startSec >= span.to || !base::IsKey(note.key)) continue;
        // Before a loop's start or, after the first stretch, still sounding from before it.
        if (loop && note.startSec < loop->first) continue;
        if (span.shift > 0 && note.startSec < span.from) continue;
        const KeyColumn column = KeyColumnOf(note.key, layout.width);
        if (column.black != (pass == 1)) continue;
        if (span.shift == 0 && note.startSec <= layout.now)
          sounding[static_cast<std::size_t>(note.key)] = &note;
        const double bottom = std::min(layout.YOf(note.startSec + span.shift), layout.fallHeight);
        const double barTop = std::max(
            layout.YOf(std::min(note.endSec, loop ? span.to : note.endSec) + span.shift), -2.0);
        const QRectF bar(column.left + 1, barTop, column.width - 2, std::max(2.0, bottom - barTop - 1));
        // A coming pass of a loop is yet to be played: it shows no verdict of the last.
        const NoteVerdict verdict =
            span.shift == 0 && i < verdicts.size() ? verdicts[i] : NoteVerdict::kPending;
        QColor fill = HandColor(note.hand);
        if (verdict == NoteVerdict::kMissed) fill = fill.darker(190);
        painter.setPen(verdict == NoteVerdict::kEarly || verdict == NoteVerdict::kLate
                           ? QPen(PlayedColor(), 2)
                           : QPen(fill.darker(140), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(bar, std::min(4.0, column.width / 3), std::min(4.0, column.width / 3));
        mark(bar);
        const std::size_t index = static_cast<std::size_t>(note.index);
        const int finger = index < scene.fingers.size() ? scene.fingers[index] : 0;
        if (finger > 0 && bar.height() >= textHeight) {
          painter.setPen(Qt::white);
          const QRectF fingerBox(bar.left() - white, bar.bottom() - textHeight,
                                 bar.width() + 2 * white, textHeight);
          painter.drawText(fingerBox, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(finger));
          mark(fingerBox);
        }
      }
    }
  }

  // The keyboard: the program's sounding notes in their hand's colour, the learner's keys over
  // them. A key at rest is of the shared layer; a lit one is marked.
  auto keyFace = [&](int key) -> std::optional<QColor> {
    const auto k = static_cast<std::size_t>(key);
    if (content.marks[k] == LearnerMark::kWrong) return WrongColor();
    if (content.marks[k] == LearnerMark::kPlayed) return PlayedColor();
    if (sounding[k]) return LitColor(sounding[k]->hand);
    return std::nullopt;
  };
  const double keysTop = layout.fallHeight;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(kKeyEdge, 1));
  for (const bool black : {false, true}) {
    for (int key = 0; key < base::kKeyCount; ++key) {
      const KeyColumn column = KeyColumnOf(key, layout.width);
      if (column.black != black) continue;
      const std::optional<QColor> lit = keyFace(key);
      const QRectF face(column.left, keysTop, column.width,
                        black ? layout.keysHeight * 0.62 : layout.keysHeight);
      painter.setBrush(lit.value_or(black ? kBlackKeyFace : kWhiteKeyFace));
      painter.drawRect(face);
      if (lit) mark(face);
    }
  }
  painter.setPen(QPen(kHitLine, 2));
  painter.drawLine(QLineF(0, keysTop, layout.width, keysTop));
}

}  // namespace quellwyn::practice
