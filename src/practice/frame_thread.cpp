// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/frame_thread.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace quellwyn::practice {
namespace {

// Spare images kept besides the one shown and the one finished: one to draw the next frame into,
// one for a frame drawn again because what it shows changed.
constexpr std::size_t kSpareImages = 2;
// In pixels of a scale of 1, times the image's scale: small enough that a falling bar's edges,
// not its column, are copied; large enough that a frame has a few hundred rectangles at most.
constexpr int kTileWidth = 32;
constexpr int kTileHeight = 8;
// Changed tiles this close together in a row are copied as one, which costs less than two.
constexpr int kJoinGapTiles = 2;

struct Tiles {
  int width, height, columns, rows;
  QSize pixels;

  Tiles(QSize size, int scale)
      : width(kTileWidth * scale),
        height(kTileHeight * scale),
        columns((size.width() + width - 1) / width),
        rows((size.height() + height - 1) / height),
        pixels(size) {}

  QRect Of(int column, int row) const {
    return QRect(column * width, row * height, width, height) & QRect(QPoint(0, 0), pixels);
  }

  // The tiles `region` touches, one flag a tile, row after row.
  std::vector<char> Touched(const QRegion& region) const {
    std::vector<char> touched(static_cast<std::size_t>(columns * rows));
    for (const QRect& r : region& QRect(QPoint(0, 0), pixels)) {
      for (int row = r.top() / height; row <= r.bottom() / height; ++row)
        std::fill_n(touched.begin() + row * columns + r.left() / width,
                    r.right() / width - r.left() / width + 1, 1);
    }
    return touched;
  }

  // The flagged tiles as rectangles: the runs of each row, near runs joined, a row's runs grown
  // downwards where the row below has the same.
  QRegion Region(const std::vector<char>& flagged) const {
    std::vector<QRect> rects, band, lastBand;
    for (int row = 0; row < rows; ++row) {
      const char* tiles = flagged.data() + row * columns;
      const int top = row * height, bottom = std::min(top + height, pixels.height()) - 1;
      band.clear();
      for (int c = 0; c < columns;) {
        if (!tiles[c]) {
          ++c;
          continue;
        }
        int end = c + 1;  // one past the run's last flagged tile
        for (int next = end; next < columns && next <= end + kJoinGapTiles; ++next)
          if (tiles[next]) end = next + 1;
        band.emplace_back(QPoint(c * width, top),
                          QPoint(std::min(end * width, pixels.width()) - 1, bottom));
        c = end;
      }
      const bool same = !band.empty() && band.size() == lastBand.size() &&
                        std::equal(band.begin(), band.end(), lastBand.begin(),
                                   [](const QRect& r, const QRect& s) {
                                     return r.left() == s.left() && r.right() == s.right();
                                   });
      if (same) {
        for (std::size_t i = 0; i < band.size(); ++i)
          rects[rects.size() - band.size() + i].setBottom(bottom);
      } else {
        rects.insert(rects.end(), band.begin(), band.end());
      }
      lastBand = band;
    }
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
  }
};

}  // namespace

QRegion ChangedPixels(const QImage& before, const QImage& after, const QRegion& within) {
  if (before.isNull() || before.size() != after.size() || before.format() != after.format() ||
      after.depth() != 32)
    return QRect(QPoint(0, 0), after.size());
  const Tiles tiles(after.size(),
                    std::max(1, static_cast<int>(std::lround(after.devicePixelRatio()))));
  std::vector<char> changed = tiles.Touched(within);
  for (int row = 0; row < tiles.rows; ++row) {
    for (int c = 0; c < tiles.columns; ++c) {
      char& tile = changed[static_cast<std::size_t>(row * tiles.columns + c)];
      if (!tile) continue;
      const QRect r = tiles.Of(c, row);
      const auto bytes = static_cast<std::size_t>(r.width()) * 4;
      tile = 0;
      for (int y = r.top(); y <= r.bottom() && !tile; ++y)
        tile = std::memcmp(before.constScanLine(y) + r.left() * 4,
                           after.constScanLine(y) + r.left() * 4, bytes) != 0;
    }
  }
  return tiles.Region(changed);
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

void FrameThread::Draw(Job job) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::move(job);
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
    Job job = std::move(*pending_);
    pending_.reset();
    const std::uint64_t generation = generation_;
    // Spares of another size (the view was resized) only take room.
    std::erase_if(spare_, [&](const QImage& spare) {
      return spare.size() != job.pixels || spare.format() != job.format;
    });
    // A spare, never the image shown: drawing into that one would first copy it.
    QImage image;
    const auto it = std::find_if(spare_.begin(), spare_.end(), [&](const QImage& spare) {
      return job.shown.isNull() || spare.constBits() != job.shown.constBits();
    });
    if (it != spare_.end()) {
      image = std::move(*it);
      spare_.erase(it);
    }
    lock.unlock();

    if (image.isNull()) image = QImage(job.pixels, job.format);
    image.setDevicePixelRatio(job.dpr);
    QRegion drawn;
    {
      QPainter painter(&image);
      drawn = QTransform::fromScale(job.dpr, job.dpr).map(job.draw(painter)) &
              QRect(QPoint(0, 0), job.pixels);
    }
    // Only what either frame drew can differ: the pixels are compared there alone.
    const QRegion changed = ChangedPixels(job.shown, image, drawn | job.shownDrawn);
    Frame frame{std::move(image), drawn, changed, job.shown.cacheKey()};

    lock.lock();
    job = {};  // what the job held, the image shown among it, is let go here, under the lock
    if (generation != generation_) continue;  // cleared meanwhile: dropped
    std::optional<Frame> older = std::exchange(finished_, std::move(frame));
    // The frame it replaces, which no one took: its image is a spare.
    if (older && spare_.size() < kSpareImages) spare_.push_back(std::move(older->image));
  }
}

}  // namespace quellwyn::practice
