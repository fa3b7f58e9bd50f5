// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRegion>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QPainter;

namespace quellwyn::practice {

// The tiles of a few pixels (times the image's scale) within `within` in which `after` differs
// from `before`, in as few rectangles as the rows of tiles allow: all of the image where
// `before` is null or not of the same size and format. 32-bit formats only.
QRegion ChangedPixels(const QImage& before, const QImage& after, const QRegion& within);

// Draws a view's frames into images on a thread of its own, so that the interface thread only
// copies what changed to the screen: a key pressed meanwhile waits for no drawing.
//
// Every call is the interface thread's. A job's `draw` runs on the frame thread and must read
// only what it holds itself (a frozen copy of what the view shows, never the widget). QPainter
// on a QImage is safe there, text too: each thread has its own font engines and glyph caches.
class FrameThread {
 public:
  struct Job {
    QSize pixels;  // the image's size in device pixels
    qreal dpr = 1;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    // Draws the frame and tells, in the painter's coordinates, what it drew over the layer
    // every frame of the size shares.
    std::function<QRegion(QPainter&)> draw;
    // The frame on the screen when the job is asked, which the thread only reads, and what that
    // one drew (device pixels): the new frame's changes are told against it.
    QImage shown;
    QRegion shownDrawn;
  };
  struct Frame {
    QImage image;
    QRegion drawn;        // what `draw` told, in device pixels
    QRegion changed;      // device pixels, where it differs from the job's `shown`
    qint64 shownKey = 0;  // that image's cacheKey(), 0 where there was none
  };

  FrameThread();
  ~FrameThread();  // waits for the frame being drawn
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

  // Draws `job` once the thread is free, in place of a job not yet begun.
  void Draw(Job job);
  // The newest frame finished since the last call; an older one not taken was dropped.
  std::optional<Frame> TakeFinished();
  // An image no longer shown, for a later frame to be drawn into.
  void GiveBack(QImage image);
  // Forgets the job not begun, the frame finished and the spare images; the frame being drawn
  // is dropped when done. Does not wait.
  void Clear();

 private:
  void Run();

  // Every image both threads have held is let go with this held: its reference count alone
  // orders its last read before its free, but inside Qt, where no race detector sees it.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> pending_;
  std::optional<Frame> finished_;
  std::vector<QImage> spare_;
  std::uint64_t generation_ = 0;  // counts the Clear() calls, so a frame begun before is dropped
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace quellwyn::practice
