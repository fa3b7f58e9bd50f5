// SPDX-License-Identifier: GPL-3.0-or-later
// The falling-notes view drawing a long, dense piece frame after frame at full-HD size, as the
// practice window does sixty times a second while a piece plays: the time of each frame's paint
// into an image, p50 and p99, at 1× and at 2× (a scaled desktop draws four times the pixels);
// then frames a 60th of a second apart, as they follow each other on the screen: how long finding
// the pixels that changed takes, within what the two frames told they drew, and how much of the
// frame they are (all that the interface thread copies while a piece plays).
//
//   falling_notes_bench [notes] [frames]   (5000 notes and 1200 frames by default)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "practice/falling_notes_view.h"
#include "practice/frame_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn;

// Two hands over `count` notes: a right-hand melody of eighths with chords, a left-hand bass,
// fingers written on every note, bars of two seconds.
std::shared_ptr<const songs::PracticeTimeline> DensePiece(int count, std::vector<int>& fingers) {
  auto timeline = std::make_shared<songs::PracticeTimeline>();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> right(39, 70);
  std::uniform_int_distribution<int> left(15, 38);
  double sec = 0;
  for (int i = 0; i < count; ++i) {
    songs::TimedNote note;
    const bool bass = i % 3 == 2;
    note.key = bass ? left(random) : right(random);
    note.hand = bass ? songs::Hand::kLeft : songs::Hand::kRight;
    note.startSec = sec;
    note.endSec = sec + (bass ? 0.9 : 0.22);
    note.index = i;
    note.bar = static_cast<int>(sec / 2.0) + 1;
    timeline->notes.push_back(note);
    fingers.push_back(1 + i % 5);
    if (i % 3 == 2) sec += 0.25;
  }
  std::sort(timeline->notes.begin(), timeline->notes.end(),
            [](const songs::TimedNote& a, const songs::TimedNote& b) {
              return a.startSec != b.startSec ? a.startSec < b.startSec : a.key < b.key;
            });
  for (double bar = 0; bar < sec + 2.0; bar += 2.0) timeline->barStartSec.push_back(bar);
  timeline->programs.assign(16, -1);
  return timeline;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 1200;
  std::vector<int> fingers;
  const auto timeline = DensePiece(count, fingers);
  practice::FallingNotesView view([](std::int64_t) { return songs::PracticeClock::Position{}; },
                                  [] { return std::int64_t{0}; });
  view.SetScene({timeline, fingers});
  std::array<practice::LearnerMark, base::kKeyCount> marks{};
  marks[39] = practice::LearnerMark::kPlayed;
  marks[41] = practice::LearnerMark::kWrong;
  view.SetLearnerMarks(marks);
  std::printf("piece: %d notes over %.0f s\n", count, timeline->endSec());

  for (const int scale : {1, 2}) {
    QImage image(1920 * scale, 1080 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      songs::PracticeClock::Position at;
      // Through the whole piece, a frame a 60th of a second apart and spread over its length.
      at.sec = timeline->endSec() * i / frames;
      at.playing = at.running = true;
      const Clock::time_point t0 = Clock::now();
      QPainter painter(&image);
      view.Render(painter, QSizeF(1920, 1080), at);
      painter.end();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("1920x1080 at %dx: %d frames, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", scale,
                frames, Percentile(ms, 0.5), Percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()));
  }

  for (const int scale : {1, 2}) {
    QImage before(1920 * scale, 1080 * scale, QImage::Format_ARGB32_Premultiplied);
    before.setDevicePixelRatio(scale);
    QImage after = before;
    std::vector<double> ms, share, rects;
    QRegion drawnBefore;
    for (int i = 0; i < frames; ++i) {
      songs::PracticeClock::Position at;
      // Runs of ten frames in a row, the runs spread over the piece.
      at.sec = timeline->endSec() * (i / 10) / (frames / 10) + (i % 10) / 60.0;
      at.playing = at.running = true;
      QRegion drawn;
      {
        QPainter painter(&after);
        view.Render(painter, QSizeF(1920, 1080), at, &drawn);
      }
      drawn = QTransform::fromScale(scale, scale).map(drawn);
      if (i % 10 != 0) {
        const Clock::time_point t0 = Clock::now();
        const QRegion changed = practice::ChangedPixels(before, after, drawn | drawnBefore);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        double pixels = 0;
        for (const QRect& r : changed) pixels += double(r.width()) * r.height();
        share.push_back(100 * pixels / (double(after.width()) * after.height()));
        rects.push_back(changed.rectCount());
      }
      std::swap(before, after);
      drawnBefore = drawn;
    }
    std::printf(
        "1920x1080 at %dx, the next frame's changes, within what the two drew: found in p50 "
        "%.2f ms, p99 %.2f ms; %% of the pixels p50 %.1f, p99 %.1f, max %.1f; rectangles p50 "
        "%.0f, p99 %.0f\n",
        scale, Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(share, 0.5),
        Percentile(share, 0.99), *std::max_element(share.begin(), share.end()),
        Percentile(rects, 0.5), Percentile(rects, 0.99));
  }
  return 0;
}
