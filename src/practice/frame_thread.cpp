// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/frame_thread.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace quellwyn::practice {
namespace {

// In pixels of a scale of 1, times the image's scale: small enough that a falling bar's edges,
// not its column, are copied; large enough that a frame has a few hundred rectangles at most.
constexpr int kTileWidth = 32;
constexpr int kTileHeight = 8;
// Changed tiles this close together in a row are copied as one, which costs less than two.
constexpr int kJoinGapTiles = 2;
// Spare images kept besides the one shown and the one finished: one to draw the next frame into,
// one for a frame drawn again because what it shows changed.
constexpr std::size_t kSpareImages = 2;

}  // namespace

QRegion ChangedPixels(const QImage& before, const QImage& after) {
  const QRect whole(QPoint(0, 0), after.size());
  if (before.isNull() || before.size() != after.size() || before.format() != after.format() ||
      after.depth() != 32)
    return whole;
  const int scale = std::max(1, static_cast<int>(std::lround(after.devicePixelRatio())));
  const int tileWidth = kTileWidth * scale, tileHeight = kTileHeight * scale;
  const int columns = (after.width() + tileWidth - 1) / tileWidth;
  std::vector<bool> dirty(static_cast<std::size_t>(columns));
  std::vector<QRect> rects;
  std::vector<QRect> band, lastBand;  // the runs of one row of tiles, and of the row above
  for (int top = 0; top < after.height(); top += tileHeight) {
    const int bottom = std::min(top + tileHeight, after.height());
    std::fill(dirty.begin(), dirty.end(), false);
    for (int y = top; y < bottom; ++y) {
      const uchar* a = before.constScanLine(y);
      const uchar* b = after.constScanLine(y);
      if (std::memcmp(a, b, static_cast<std::size_t>(after.width()) * 4) == 0) continue;
      for (int c = 0; c < columns; ++c) {
        if (dirty[static_cast<std::size_t>(c)]) continue;
        const int x = c * tileWidth;
        const auto bytes = static_cast<std::size_t>(std::min(tileWidth, after.width() - x)) * 4;
        dirty[static_cast<std::size_t>(c)] = std::memcmp(a + x * 4, b + x * 4, bytes) != 0;
      }
    }
    band.clear();
    for (int c = 0; c < columns;) {
      if (!dirty[static_cast<std::size_t>(c)]) {
        ++c;
        continue;
      }
      int end = c + 1;  // one past the run's last changed tile
      for (int next = end; next < columns && next <= end + kJoinGapTiles; ++next)
        if (dirty[static_cast<std::size_t>(next)]) end = next + 1;
      band.emplace_back(QPoint(c * tileWidth, top),
                        QPoint(std::min(end * tileWidth, after.width()) - 1, bottom - 1));
      c = end;
    }
    // A row of tiles that changed where the row above did grows that row's rectangles downwards.
    const bool same =
        !band.empty() && band.size() == lastBand.size() &&
        std::equal(band.begin(), band.end(), lastBand.begin(), [](const QRect& r, const QRect& s) {
          return r.left() == s.left() && r.right() == s.right() && s.bottom() + 1 == r.top();
        });
    if (same) {
      for (std::size_t i = 0; i < band.size(); ++i)
        rects[rects.size() - band.size() + i].setBottom(bottom - 1);
      for (QRect& r : lastBand) r.setBottom(bottom - 1);
    } else {
      rects.insert(rects.end(), band.begin(), band.end());
      lastBand = band;
    }
  }
  QRegion region;
  if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
  return region;
}

FrameThread::FrameThread() : thread_([this] { Run(); }) {}

FrameThread::~FrameThread() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FrameThread::Draw(Job job, QImage shown) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::pair{std::move(job), std::move(shown)};
  }
  wake_.notify_one();
}

std::optional<FrameThread::Frame> FrameThread::TakeFinished() {
  const std::lock_guard lock(mutex_);
  return std::exchange(finished_, std::nullopt);
}

void FrameThread::GiveBack(QImage image) {
  const std::lock_guard lock(mutex_);
  if (spare_.size() < kSpareImages) spare_.push_back(std::move(image));
  image = QImage();
}

void FrameThread::Clear() {
  const std::lock_guard lock(mutex_);
  ++generation_;
  pending_.reset();
  finished_.reset();
  spare_.clear();
}

void FrameThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_; });
    if (stop_) return;
    Job job = std::move(pending_->first);
    QImage shown = std::move(pending_->second);
    pending_.reset();
    const std::uint64_t generation = generation_;
    // Spares of another size (the view was resized) only take room.
    std::erase_if(spare_, [&](const QImage& spare) {
      return spare.size() != job.pixels || spare.format() != job.format;
    });
    // A spare, never the image shown: drawing into that one would first copy it.
    QImage image;
    const auto it = std::find_if(spare_.begin(), spare_.end(), [&](const QImage& spare) {
      return shown.isNull() || spare.constBits() != shown.constBits();
    });
    if (it != spare_.end()) {
      image = std::move(*it);
      spare_.erase(it);
    }
    lock.unlock();

    if (image.isNull()) image = QImage(job.pixels, job.format);
    image.setDevicePixelRatio(job.dpr);
    {
      QPainter painter(&image);
      job.draw(painter);
    }
    const QRegion changed = ChangedPixels(shown, image);
    Frame frame{std::move(image), changed, shown.cacheKey()};

    lock.lock();
    // What the job held, the image shown among it, is let go here, under the lock.
    job = {};
    shown = QImage();
    if (generation != generation_) continue;  // cleared meanwhile: dropped
    std::optional<Frame> older = std::exchange(finished_, std::move(frame));
    // The frame it replaces, which no one took: its image is a spare.
    if (older && spare_.size() < kSpareImages) spare_.push_back(std::move(older->image));
  }
}

}  // namespace quellwyn::practice
