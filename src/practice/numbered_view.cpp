// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/numbered_view.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "practice/numbered_paint.h"

namespace quellwyn::practice {
namespace {

// The place: a band of clear blue over the notes sounding, light enough to read them through.
const QColor kPlace(60, 130, 230, 60);
constexpr std::size_t kSparePictures = 2;

}  // namespace

NumberedView::NumberedView(PositionSource position, NowSource now, QWidget* parent)
    : NotationView(std::move(position), std::move(now), parent) {
  // Not the name of the button that shows it, so that a screen reader finds each by its own.
  setAccessibleName(QStringLiteral("乐谱：简谱"));
  ahead_.setSingleShot(true);
  connect(&ahead_, &QTimer::timeout, this, [this] { DrawAhead(); });
}

void NumberedView::SceneChanged() {
  score_ = scene() ? NumberedScoreOf(scene()->written()) : NumberedScore{};
  page_ = {};
  laidOutWidth_ = -1;
  pictures_.clear();
  scrollPlaced_ = false;
}

void NumberedView::MarksChanged() {
  ++marksGeneration_;
}

void NumberedView::LayOut(QSizeF size) {
  const double em = std::round(NumberedEmFor(size.width(), size.height()));
  if (size.width() == laidOutWidth_ && em == laidOutEm_) return;
  laidOutWidth_ = size.width();
  laidOutEm_ = em;
  page_ = LayOutNumbered(score_, size.width(), NumberedMetrics::For(em));
  DropPictures();
  scrollPlaced_ = false;
}

void NumberedView::DropPictures() {
  pictures_.assign(page_.systems.size(), {});
  spare_.clear();
}

bool NumberedView::EnsurePicture(int system, qreal dpr) {
  Picture& picture = pictures_[static_cast<std::size_t>(system)];
  const KeyMarks marks = [this](const notation::WrittenKey& key) { return MarkOf(key); };
  if (picture.marksSeen != marksGeneration_) {
    std::vector<NoteMark> now = NumberedSystemMarks(score_, page_, system, marks);
    if (now != picture.marks) picture.drawn = false;
    picture.marks = std::move(now);
    picture.marksSeen = marksGeneration_;
  }
  if (picture.image.isNull()) {
    // Every picture is as tall as the tallest line, so that one given back serves any other:
    // a new one of a few megabytes costs more to touch the first time than to draw.
    if (spare_.empty()) {
      double tallest = 0;
      for (const NumberedSystem& s : page_.systems) tallest = std::max(tallest, s.height);
      picture.image = QImage(static_cast<int>(std::ceil(page_.width * dpr)),
                             static_cast<int>(std::ceil(tallest * dpr)), QImage::Format_RGB32);
      picture.image.setDevicePixelRatio(dpr);
    } else {
      picture.image = std::move(spare_.back());
      spare_.pop_back();
    }
    picture.drawn = false;
  }
  if (picture.drawn) return false;
  QPainter painter(&picture.image);
  PaintNumberedSystem(painter, score_, page_, system, marks);
  picture.drawn = true;
  return true;
}

const QImage& NumberedView::PictureOf(int system, qreal dpr) {
  EnsurePicture(system, dpr);
  return pictures_[static_cast<std::size_t>(system)].image;
}

void NumberedView::Render(QPainter& painter, QSizeF size) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  LayOut(size);
  if (dpr != pictureDpr_) {
    DropPictures();
    pictureDpr_ = dpr;
  }
  if (page_.systems.empty()) {
    painter.fillRect(QRectF(QPointF(0, 0), size), NumberedPaper());
    return;
  }
  const std::int64_t now = NowNs();
  const WrittenPlace place = PlaceNow();
  // While the piece plays the page glides to a new line; stopped (a bar chosen), it stands there.
  const double target = TargetFor(place, size.height());
  if (scrollPlaced_ && playing()) {
    scroll_.GlideTo(target, now);
  } else {
    scroll_.JumpTo(target);
    scrollPlaced_ = true;
  }
  // On whole device pixels, so that each picture is copied as it is, not resampled.
  const double offset = std::round(scroll_.OffsetAt(now) * dpr) / dpr;
  shownOffset_ = offset;

  double filled = 0;
  int first = -1;
  int last = -1;
  for (std::size_t s = 0; s < page_.systems.size(); ++s) {
    const NumberedSystem& system = page_.systems[s];
    const double y = system.top - offset;
    if (y + system.height <= 0) continue;
    if (y >= size.height()) break;
    if (first < 0) first = int(s);
    last = int(s);
    const QImage& picture = PictureOf(int(s), dpr);
    painter.drawImage(QPointF(0, y), picture,
                      QRectF(0, 0, picture.width(), std::ceil(system.height * dpr)));
    filled = y + system.height;
  }
  firstShown_ = first;
  lastShown_ = last;
  if (filled < size.height())
    painter.fillRect(QRectF(0, filled, size.width(), size.height() - filled), NumberedPaper());
  // Lines out of view give their pictures back: a long piece would otherwise hold them all. A
  // few are kept for the lines coming next.
  for (int s = 0; s < int(pictures_.size()); ++s) {
    QImage& image = pictures_[std::size_t(s)].image;
    if ((s >= first - 1 && s <= last + 1) || image.isNull()) continue;
    if (spare_.size() < kSparePictures) spare_.push_back(std::move(image));
    image = {};
  }
  shownPlace_ = PlaceRect(place, offset);
  painter.fillRect(shownPlace_, kPlace);
}

double NumberedView::TargetFor(const WrittenPlace& place, double viewHeight) const {
  return PageOffsetFor(page_.systemTops, page_.height, viewHeight, page_.SystemOf(place.bar));
}

bool NumberedView::Missing(int system) const {
  if (system < 0 || system >= int(pictures_.size())) return false;
  const Picture& picture = pictures_[std::size_t(system)];
  return picture.image.isNull() || !picture.drawn || picture.marksSeen != marksGeneration_;
}

bool NumberedView::DrawAhead() {
  if (firstShown_ < 0) return false;
  bool drew = false;
  for (const int system : {lastShown_ + 1, firstShown_ - 1}) {
    if (Missing(system)) drew = EnsurePicture(system, pictureDpr_) || drew;
  }
  return drew;
}

QRectF NumberedView::PlaceRect(const WrittenPlace& place, double offset) const {
  const int bar = std::clamp(place.bar, 0, score_.BarCount() - 1);
  const NumberedSystem& system = page_.systems[static_cast<std::size_t>(page_.SystemOf(bar))];
  const NumberedBarPlace& barPlace = system.bars[static_cast<std::size_t>(bar - system.firstBar)];
  const double x = barPlace.CursorX(place.units, score_.WrittenBarOf(bar).length);
  const double width = 1.5 * page_.metrics.digitWidth;
  return QRectF(x - width / 2, system.top - offset + system.inkTop, width,
                system.inkBottom - system.inkTop);
}

void NumberedView::Frame() {
  // While the page stands only the band moves: its old and new strips are painted again, the
  // rest of the view when the page glides or was laid out for another size.
  if (page_.systems.empty() || width() != laidOutWidth_) {
    update();
    return;
  }
  const WrittenPlace place = PlaceNow();
  const std::int64_t now = NowNs();
  if (TargetFor(place, height()) != scroll_.Target() || scroll_.GlidingAt(now) ||
      scroll_.OffsetAt(now) != shownOffset_) {
    update();
    return;
  }
  update(PlaceRect(place, shownOffset_).united(shownPlace_).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void NumberedView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  Render(painter, size());
  if ((Missing(lastShown_ + 1) || Missing(firstShown_ - 1)) && !ahead_.isActive()) ahead_.start(0);
}

}  // namespace quellwyn::practice
