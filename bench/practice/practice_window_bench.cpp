// SPDX-License-Identifier: GPL-3.0-or-later
// The real practice window, offscreen with its real view and clock, timed as a learner meets it:
//
//   practice_window_bench open [notes] [rounds]    a piece's file asked for -> the first paint of
//                                                  the falling notes that shows it (10000, 20)
//   practice_window_bench frames [notes] [seconds] 欣赏 playing at 1920x1080: the frames the view
//                                                  really painted, and the CPU (5000, 30)
//   practice_window_bench where [notes] [seconds]  欣赏 playing at 1920x1080: where the interface
//                                                  thread's time goes, event by event (5000, 10)
//   practice_window_bench write FILE [notes]       writes the benchmark's piece (5000 notes)
//
// The clock is advanced by a thread at a sound card's pace (64 frames at 48 kHz), as the audio
// thread does; the notes it plays go nowhere.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "paced_clock.h"
#include "practice/practice_window.h"

namespace {

using namespace quellwyn;
using Clock = std::chrono::steady_clock;

class NoDialogs final : public practice::PracticeDialogs {
 public:
  void message(const QString&, const QString& text) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
  QString openFileName(const QString&, const QString&) override { return {}; }
};

// Paints the view itself when it is asked to, so that each paint's end is known too.
class PaintStamps final : public QObject {
 public:
  std::vector<Clock::time_point> begun, ended;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    begun.push_back(Clock::now());
    watched->event(event);  // the widget's own paint; filters are not asked again
    ended.push_back(Clock::now());
    return true;
  }
};

// Times every event the interface thread delivers, by what it is and to whom: those delivered
// from the event loop itself, and inside them the paints.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  struct Times {
    std::vector<double> ms;
  };
  std::map<std::string, Times> outer, paints;
  bool timing = false;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!timing) return QApplication::notify(receiver, event);
    const bool top = depth_++ == 0;
    // Taken first: a deferred delete ends its receiver.
    const QEvent::Type type = event->type();
    const char* receiverClass = receiver->metaObject()->className();
    const Clock::time_point t0 = Clock::now();
    const bool done = QApplication::notify(receiver, event);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    --depth_;
    if (top || type == QEvent::Paint) {
      const char* name = type == QEvent::Paint           ? "Paint"
                         : type == QEvent::UpdateRequest ? "UpdateRequest"
                         : type == QEvent::Timer         ? "Timer"
                         : type == QEvent::MetaCall      ? "MetaCall"
                                                         : nullptr;
      std::string what = name ? name : "event " + std::to_string(int(type));
      what += " to ";
      what += receiverClass;
      (top ? outer : paints)[what].ms.push_back(ms);
    }
    return done;
  }

 private:
  int depth_ = 0;
};

struct Window {
  QTemporaryDir dir;
  songs::PracticeClock clock{bench::PacedClock::kRate};
  NoDialogs dialogs;
  practice::PracticeWindow window{{.clock = clock,
                                   .dialogs = dialogs,
                                   .settingsFile = dir.filePath(QStringLiteral("settings.ini")),
                                   .nowNs = [] { return base::MonotonicNs(); }}};
  PaintStamps stamps;

  Window() {
    window.resize(1920, 1080);
    window.show();
    view()->installEventFilter(&stamps);
  }
  QWidget* view() { return window.findChild<practice::FallingNotesView*>(); }
  // Runs the event loop until the view has painted `paints` times, two seconds at most.
  bool WaitForPaints(std::size_t paints) {
    QElapsedTimer waited;
    waited.start();
    while (stamps.ended.size() < paints && waited.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return stamps.ended.size() >= paints;
  }
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double At(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * double(values.size() - 1))];
}

int TimeOpening(int notes, int rounds) {
  Window w;
  const QString files[] = {w.dir.filePath(QStringLiteral("a.mid")),
                           w.dir.filePath(QStringLiteral("b.mid"))};
  if (!bench::WriteTwoHandFile(files[0], notes, 7) || !bench::WriteTwoHandFile(files[1], notes, 8))
    return 1;
  if (!w.WaitForPaints(1)) {
    std::fprintf(stderr, "the empty view never painted\n");
    return 1;
  }
  std::printf("1920x1080 window, %d notes a file, %d rounds alternating two files\n", notes, rounds);
  std::vector<double> opened, painted;
  for (int round = 0; round < rounds; ++round) {
    const std::size_t before = w.stamps.ended.size();
    const Clock::time_point asked = Clock::now();
    if (!w.window.OpenFile(files[round % 2])) return 1;
    const Clock::time_point read = Clock::now();
    if (!w.WaitForPaints(before + 1)) {
      std::fprintf(stderr, "no paint after opening\n");
      return 1;
    }
    opened.push_back(Ms(read - asked));
    painted.push_back(Ms(w.stamps.ended[before] - asked));
    if (round == 0) std::printf("first in the process: OpenFile %.1f ms, first paint done %.1f ms\n", opened[0], painted[0]);
  }
  std::printf("OpenFile returned:        median %.1f ms, worst %.1f ms\n", At(opened, 0.5),
              *std::max_element(opened.begin(), opened.end()));
  std::printf("asked -> first paint done: median %.1f ms, worst %.1f ms\n", At(painted, 0.5),
              *std::max_element(painted.begin(), painted.end()));
  return 0;
}

double CpuSec(int who) {
  rusage use{};
  getrusage(who, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Opens the benchmark's piece of `notes` and plays it in 欣赏 past the lead-in, so that notes
// fall in every frame measured after; the clock must be advancing.
bool StartPlaying(Window& w, int notes) {
  const QString file = w.dir.filePath(QStringLiteral("piece.mid"));
  if (!bench::WriteTwoHandFile(file, notes) || !w.window.OpenFile(file)) return false;
  w.WaitForPaints(w.stamps.ended.size() + 1);
  QAbstractButton* play = nullptr;
  for (QAbstractButton* button : w.window.findChildren<QAbstractButton*>())
    if (button->accessibleName() == QStringLiteral("播放")) play = button;
  if (!play) return false;
  play->click();
  QElapsedTimer lead;
  lead.start();
  while (lead.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return true;
}

int CountFrames(int notes, int seconds) {
  Window w;
  bench::PacedClock paced(w.clock);
  if (!StartPlaying(w, notes)) return 1;
  const std::size_t first = w.stamps.ended.size();
  const double cpu0 = CpuSec(RUSAGE_SELF), thread0 = CpuSec(RUSAGE_THREAD);
  const Clock::time_point t0 = Clock::now();
  QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
  QApplication::exec();
  const double wall = Ms(Clock::now() - t0) / 1000;
  const double cpu = CpuSec(RUSAGE_SELF) - cpu0, thread = CpuSec(RUSAGE_THREAD) - thread0;
  std::vector<double> gaps, paint;
  for (std::size_t i = first; i < w.stamps.ended.size(); ++i) {
    paint.push_back(Ms(w.stamps.ended[i] - w.stamps.begun[i]));
    if (i > first) gaps.push_back(Ms(w.stamps.begun[i] - w.stamps.begun[i - 1]));
  }
  if (gaps.empty()) return 1;
  std::printf("欣赏, %d notes, 1920x1080 window, %.1f s: %zu frames painted, %.1f a second\n", notes,
              wall, paint.size(), double(paint.size()) / wall);
  std::printf("between frames: p50 %.1f ms, p99 %.1f ms, max %.1f ms; a paint: p50 %.2f ms, p99 "
              "%.2f ms, max %.2f ms\n",
              At(gaps, 0.5), At(gaps, 0.99), *std::max_element(gaps.begin(), gaps.end()),
              At(paint, 0.5), At(paint, 0.99), *std::max_element(paint.begin(), paint.end()));
  std::printf("CPU: the process %.1f %% of a core, its interface thread %.1f %% (%s)\n",
              100 * cpu / wall, 100 * thread / wall, qPrintable(QGuiApplication::platformName()));
  return 0;
}

// Where the interface thread's time goes while the piece plays: every event delivered from the
// event loop, summed by kind, and inside them the paints.
int TimeEvents(TimedApplication& app, int notes, int seconds) {
  Window w;
  bench::PacedClock paced(w.clock);
  if (!StartPlaying(w, notes)) return 1;
  const double thread0 = CpuSec(RUSAGE_THREAD);
  const Clock::time_point t0 = Clock::now();
  app.timing = true;
  QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
  QApplication::exec();
  app.timing = false;
  const double wall = Ms(Clock::now() - t0) / 1000;
  const double thread = CpuSec(RUSAGE_THREAD) - thread0;
  std::printf(
      "欣赏, %d notes, 1920x1080 window (%s), %.1f s; the interface thread %.1f %% of a core\n",
      notes, qPrintable(QGuiApplication::platformName()), wall, 100 * thread / wall);
  auto print = [&](const char* heading, std::map<std::string, TimedApplication::Times>& kinds) {
    std::printf("%s\n", heading);
    for (auto& [what, times] : kinds) {
      double sum = 0;
      for (const double ms : times.ms) sum += ms;
      std::printf(
          "  %-48s %6zu, %5.1f a second, %6.2f ms a second; each p50 %.3f ms, p99 %.3f "
          "ms, max %.3f ms\n",
          what.c_str(), times.ms.size(), double(times.ms.size()) / wall, sum / wall,
          At(times.ms, 0.5), At(times.ms, 0.99),
          *std::max_element(times.ms.begin(), times.ms.end()));
    }
  };
  print("delivered from the event loop:", app.outer);
  print("paints, inside them:", app.paints);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s open|frames|where|write ...\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "write") == 0 && argc > 2)
    return bench::WriteTwoHandFile(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 5000) ? 0 : 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  if (std::strcmp(argv[1], "where") == 0)
    return TimeEvents(app, argc > 2 ? std::atoi(argv[2]) : 5000,
                      argc > 3 ? std::atoi(argv[3]) : 10);
  if (std::strcmp(argv[1], "open") == 0)
    return TimeOpening(argc > 2 ? std::atoi(argv[2]) : 10000, argc > 3 ? std::atoi(argv[3]) : 20);
  if (std::strcmp(argv[1], "frames") == 0)
    return CountFrames(argc > 2 ? std::atoi(argv[2]) : 5000, argc > 3 ? std::atoi(argv[3]) : 30);
  std::fprintf(stderr, "usage: %s open|frames|where|write ...\n", argv[0]);
  return 2;
}
