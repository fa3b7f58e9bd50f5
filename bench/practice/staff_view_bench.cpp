// SPDX-License-Identifier: GPL-3.0-or-later
// The staff view following a long piece frame after frame at full-HD size, as the practice window
// does sixty times a second while a piece plays in 跟弹: the page glides from system to system,
// and a note is judged every quarter of a second, so the pictures of its system are drawn again.
// The time of each frame's paint into an image, p50, p99 and max, at 1× and 2×, and the first
// frame (the page laid out and its first pictures drawn) apart, as is the drawing ahead of the
// next system that the widget does between frames.
//
//   staff_view_bench [repeats] [frames]   (Für Elise and the minuet 40 times over, 3600 frames)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "practice/notation_scene.h"
#include "practice/page_scroll.h"
#include "practice/staff_view.h"
#include "songs/songbook.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn;

// Two songbook pieces one after the other, `repeats` times: thousands of notes of both hands,
// beamed sixteenths, chords, accidentals and ties, with their bars.
songs::Piece LongPiece(int repeats) {
  songs::Piece piece;
  std::int64_t offset = 0;
  for (int r = 0; r < repeats; ++r) {
    for (const char* id : {"fur-elise", "minuet-in-g"}) {
      const auto read = songs::ReadSongbookPiece(id);
      const auto& part = std::get<songs::Piece>(read);
      if (piece.notes.empty()) {
        piece = part;
        piece.notes.clear();
        piece.times.clear();
        piece.keys.clear();
        piece.tempos = {{}};
      }
      const double scale = static_cast<double>(piece.ticksPerQuarter) / part.ticksPerQuarter;
      for (songs::PieceNote note : part.notes) {
        note.startTick = offset + std::int64_t(static_cast<double>(note.startTick) * scale);
        note.lengthTicks = std::max<std::int64_t>(1, std::int64_t(static_cast<double>(note.lengthTicks) * scale));
        piece.notes.push_back(note);
      }
      for (songs::TimeSignature t : part.times) {
        t.tick = offset + std::int64_t(static_cast<double>(t.tick) * scale);
        piece.times.push_back(t);
      }
      for (songs::KeySignature k : part.keys) {
        k.tick = offset + std::int64_t(static_cast<double>(k.tick) * scale);
        piece.keys.push_back(k);
      }
      offset += std::int64_t(static_cast<double>(part.endTick) * scale);
    }
  }
  piece.endTick = offset;
  return piece;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 40;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 3600;
  const songs::Piece piece = LongPiece(repeats);
  const auto timeline = songs::PracticeTimeline::Of(piece);
  auto scene = std::make_shared<const practice::NotationScene>(piece, timeline);
  std::printf("piece: %zu notes, %d bars, %.0f s\n", piece.notes.size(), scene->BarCount(),
              timeline.endSec());

  for (const int scale : {1, 2}) {
    practice::StaffView view([](std::int64_t) { return songs::PracticeClock::Position{}; },
                             [] { return std::int64_t{0}; });
    view.SetScene(scene);
    QImage image(1920 * scale, 1080 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    std::vector<songs::NoteVerdict> verdicts(timeline.notes.size(), songs::NoteVerdict::kPending);
    practice::PageScroll scroll;
    std::vector<double> ms, ahead;
    double first = 0;
    // Sixty frames a second from the start, through as much of the piece as the frames last.
    for (int i = 0; i < frames; ++i) {
      const double sec = static_cast<double>(i) / 60.0;
      const std::int64_t nowNs = std::int64_t(sec * 1e9);
      // A note judged every quarter second: its system's picture is drawn again.
      if (i % 15 == 0) {
        const auto judged = static_cast<std::size_t>(i / 15) % verdicts.size();
        verdicts[judged] = judged % 4 ? songs::NoteVerdict::kOnTime : songs::NoteVerdict::kMissed;
        view.SetVerdicts(verdicts);
      }
      const Clock::time_point t0 = Clock::now();
      QPainter painter(&image);
      const practice::WrittenPlace at = scene->PlaceAt(sec);
      scroll.GlideTo(view.OffsetFor(at, 1080), nowNs);
      view.Render(painter, QSizeF(1920, 1080), at, scroll.OffsetAt(nowNs));
      painter.end();
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (i == 0)
        first = took;
      else
        ms.push_back(took);
      const Clock::time_point a0 = Clock::now();
      view.DrawNextPicture();
      ahead.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a0).count());
    }
    std::printf("1920x1080 at %dx: first frame %.1f ms; then %d frames over %.0f s: p50 %.2f ms, "
                "p99 %.2f ms, max %.2f ms\n",
                scale, first, frames - 1, frames / 60.0, Percentile(ms, 0.5), Percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()));
    std::printf("  between frames, the next system drawn ahead: max %.2f ms\n",
                *std::max_element(ahead.begin(), ahead.end()));
  }
  return 0;
}
