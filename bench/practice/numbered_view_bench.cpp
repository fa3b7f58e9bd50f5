// SPDX-License-Identifier: GPL-3.0-or-later
// The 简谱 view drawing a long, dense piece frame after frame at full-HD size while the place
// moves through it at the piece's pace, as the practice window does sixty times a second: the
// time of each frame's paint into an image, p50 and p99, at 1× and 2×; once with the marks left
// alone, once with each note marked as the place passes it (the learner playing: the line in
// hand is drawn again at each new verdict).
//
//   numbered_view_bench [notes] [frames]    (5000 notes and 3600 frames by default)
//   numbered_view_bench widget [seconds]    the widget itself shown offscreen at 1920x1080, its
//                                           own frame timer painting while the place moves in real
//                                           time, notes marked as it passes them: each paint timed
//                                           (20 s; QT_SCALE_FACTOR=2 for a 2x screen)
//   numbered_view_bench shots DIR [ID...]   songbook pieces as a learner sees them, as PNG files
//                                           (小星星, 送别 and 致爱丽丝 by default)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "../songs/two_hand_piece.h"
#include "practice/numbered_view.h"
#include "songs/songbook.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn;

constexpr std::int64_t kFrameNs = 16'666'667;

// What the view reads as its clock; the benchmark moves it.
struct Place {
  double sec = 0;
  std::int64_t nowNs = 1'000'000'000;
};

std::unique_ptr<practice::NumberedView> ViewOn(Place& place) {
  return std::make_unique<practice::NumberedView>(
      [&place](std::int64_t) {
        songs::PracticeClock::Position at;
        at.sec = place.sec;
        at.playing = at.running = true;
        return at;
      },
      [&place] { return place.nowNs; });
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[at];
}

int Frames(int count, int frames) {
  const songs::Piece piece = bench::TwoHandPiece(count);
  const songs::PracticeTimeline timeline = songs::PracticeTimeline::Of(piece);
  const auto scene = std::make_shared<practice::NotationScene>(piece, timeline);
  std::printf("piece: %d notes over %.0f s, %d bars; %d frames (%.0f s of it) at its pace\n", count,
              timeline.endSec(), scene->BarCount(), frames, frames / 60.0);

  // Marks: none changing; the notes the place passes (a verdict every few frames); or a new one
  // in every frame, so that each frame draws the place's line again.
  enum class Marks { kStill, kPassing, kEveryFrame };
  for (const Marks marking : {Marks::kStill, Marks::kPassing, Marks::kEveryFrame}) {
    for (const int scale : {1, 2}) {
      Place place;
      const auto view = ViewOn(place);
      view->SetScene(scene);
      view->SetPlaying(true);
      QImage image(1920 * scale, 1080 * scale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      std::vector<songs::NoteVerdict> verdicts(timeline.notes.size(), songs::NoteVerdict::kPending);
      view->SetVerdicts(verdicts);
      std::size_t judged = 0;
      std::vector<double> ms;
      std::vector<double> ahead;
      ms.reserve(static_cast<std::size_t>(frames));
      for (int i = 0; i < frames; ++i) {
        place.sec = timeline.firstNoteSec() - 1.0 + i / 60.0;
        place.nowNs += kFrameNs;
        const Clock::time_point t0 = Clock::now();
        if (marking == Marks::kEveryFrame) {
          verdicts[judged] = i % 2 ? songs::NoteVerdict::kMissed : songs::NoteVerdict::kOnTime;
          while (judged + 1 < verdicts.size() && timeline.notes[judged + 1].startSec < place.sec)
            ++judged;
          view->SetVerdicts(verdicts);
        } else if (marking == Marks::kPassing) {
          // The notes the place has passed, judged; one in eight missed.
          bool changed = false;
          while (judged < verdicts.size() && timeline.notes[judged].startSec < place.sec) {
            verdicts[judged] =
                judged % 8 == 0 ? songs::NoteVerdict::kMissed : songs::NoteVerdict::kOnTime;
            ++judged;
            changed = true;
          }
          if (changed) view->SetVerdicts(verdicts);
        }
        QPainter painter(&image);
        view->Render(painter, QSizeF(1920, 1080));
        painter.end();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Between frames, as the widget does from the event loop.
        const Clock::time_point t1 = Clock::now();
        if (view->DrawAhead())
          ahead.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
      }
      // The first frame draws every line in view; the others at most the one coming in.
      const double first = ms.front();
      ms.erase(ms.begin());
      std::printf(
          "1920x1080 at %dx, %s: p50 %.2f ms, p99 %.2f ms, max %.2f ms; the first %.2f ms\n", scale,
          marking == Marks::kStill     ? "marks still"
          : marking == Marks::kPassing ? "marks as the place passes"
                                       : "a new mark each frame",
          Percentile(ms, 0.5), Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
          first);
      if (!ahead.empty()) {
        std::printf("  between frames, %zu lines drawn ahead: p50 %.2f ms, max %.2f ms\n",
                    ahead.size(), Percentile(ahead, 0.5),
                    *std::max_element(ahead.begin(), ahead.end()));
      }
    }
  }
  return 0;
}

// Paints the view itself when it is asked to, so that each paint's length is known.
class PaintTimes final : public QObject {
 public:
  std::vector<double> ms;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const Clock::time_point t0 = Clock::now();
    watched->event(event);  // the widget's own paint; filters are not asked again
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    return true;
  }
};

int Widget(int seconds) {
  const songs::Piece piece = bench::TwoHandPiece(5000);
  const songs::PracticeTimeline timeline = songs::PracticeTimeline::Of(piece);
  QElapsedTimer clock;
  clock.start();
  const double startSec = timeline.firstNoteSec() - 1.0;
  const auto sec = [&] { return startSec + double(clock.nsecsElapsed()) / 1e9; };
  practice::NumberedView view(
      [&](std::int64_t) {
        songs::PracticeClock::Position at;
        at.sec = sec();
        at.playing = at.running = true;
        return at;
      },
      [&] { return std::int64_t{clock.nsecsElapsed()}; });
  view.SetScene(std::make_shared<practice::NotationScene>(piece, timeline));
  view.resize(1920, 1080);
  view.show();
  PaintTimes paints;
  view.installEventFilter(&paints);
  view.SetPlaying(true);
  // The controller's verdicts, as often as the window polls it.
  std::vector<songs::NoteVerdict> verdicts(timeline.notes.size(), songs::NoteVerdict::kPending);
  std::size_t judged = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    bool changed = false;
    while (judged < verdicts.size() && timeline.notes[judged].startSec < sec()) {
      verdicts[judged] =
          judged % 8 == 0 ? songs::NoteVerdict::kMissed : songs::NoteVerdict::kOnTime;
      ++judged;
      changed = true;
    }
    if (changed) view.SetVerdicts(verdicts);
  });
  poll.start(30);
  QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
  qApp->exec();
  if (paints.ms.size() < 2) return 1;
  paints.ms.erase(paints.ms.begin());
  std::printf(
      "widget at 1920x1080, %.0fx, %d s: %zu paints, %.1f a second; a paint p50 %.2f ms, "
      "p99 %.2f ms, max %.2f ms\n",
      view.devicePixelRatioF(), seconds, paints.ms.size() + 1,
      double(paints.ms.size() + 1) / seconds, Percentile(paints.ms, 0.5),
      Percentile(paints.ms, 0.99), *std::max_element(paints.ms.begin(), paints.ms.end()));
  return 0;
}

// Writes DIR/jianpu-ID-1x.png and -2x.png for a few songbook pieces, the place in their third bar
// and a few notes marked, at the size of a practice window on a laptop.
int Shots(const QString& dir, std::vector<std::string> ids) {
  if (ids.empty()) ids = {"twinkle", "farewell", "fur-elise"};
  for (const std::string& id : ids) {
    const songs::PieceOrError read = songs::ReadSongbookPiece(id);
    const songs::Piece* piece = std::get_if<songs::Piece>(&read);
    if (!piece) {
      std::fprintf(stderr, "%s: %s\n", id.c_str(), std::get<songs::ReadError>(read).why.c_str());
      return 1;
    }
    const songs::PracticeTimeline timeline = songs::PracticeTimeline::Of(*piece);
    Place place;
    const auto view = ViewOn(place);
    view->SetScene(std::make_shared<practice::NotationScene>(*piece, timeline));
    place.sec = timeline.barStartSec.size() > 3 ? timeline.barStartSec[2] + 0.3 : 0;
    std::vector<songs::NoteVerdict> verdicts(timeline.notes.size(), songs::NoteVerdict::kPending);
    for (std::size_t i = 0; i < verdicts.size() && timeline.notes[i].startSec < place.sec; ++i)
      verdicts[i] = i % 5 == 3 ? songs::NoteVerdict::kMissed : songs::NoteVerdict::kOnTime;
    view->SetVerdicts(verdicts);
    for (const int scale : {1, 2}) {
      QImage image(1280 * scale, 720 * scale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      QPainter painter(&image);
      view->Render(painter, QSizeF(1280, 720));
      painter.end();
      const QString path = QDir(dir).filePath(
          QStringLiteral("jianpu-%1-%2x.png").arg(QString::fromStdString(id)).arg(scale));
      if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
      }
      std::printf("%s\n", qPrintable(path));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "widget") == 0)
    return Widget(argc > 2 ? std::atoi(argv[2]) : 20);
  if (argc > 2 && std::strcmp(argv[1], "shots") == 0)
    return Shots(QString::fromLocal8Bit(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
  return Frames(argc > 1 ? std::atoi(argv[1]) : 5000, argc > 2 ? std::atoi(argv[2]) : 3600);
}
