// SPDX-License-Identifier: GPL-3.0-or-later
// Records a performance whose key presses arrive from another thread at known moments, with a
// busy loop keeping the second core occupied, then plays it back through the recording file
// and compares each played onset with the moment its key was pressed.
//
//   recording_timing_bench [notes] [seed] [pause|floor|drop]
//
// The last argument picks how the key handler pauses the recorder: pause() (default; counts to
// the nearest millisecond), catchUp() then stop() (rounds every gap down), or a bare stop()
// (drops ticks the late event loop has not delivered yet).

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "recording/millisecond_ticker.h"
#include "recording/performance_text.h"
#include "recording/play_step.h"
#include "recording/recording_file.h"
#include "recording/text_scrambler.h"

namespace {

using Clock = std::chrono::steady_clock;
using quellwyn::recording::MillisecondTicker;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
  double p50, p99, max;
};

Stats AbsStats(std::vector<double> v) {
  for (double& x : v) x = std::fabs(x);
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  };
  return {at(0.5), at(0.99), v.back()};
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// How many events a plain 1 ms timer delivers in a second, for comparison with the ticker.
int PlainTimerEventsPerSecond() {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(1);
  int events = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++events; });
  QEventLoop loop;
  QTimer::singleShot(1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  timer.start();
  loop.exec();
  return events;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int notes = argc > 1 ? std::atoi(argv[1]) : 150;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  const QByteArray mode = argc > 3 ? QByteArray(argv[3]) : QByteArray("pause");
  if (mode != "pause" && mode != "floor" && mode != "drop") {
    std::fprintf(stderr, "unknown pause mode %s\n", mode.constData());
    return 2;
  }

  std::atomic<bool> busy{true};
  std::thread burner([&] {
    volatile unsigned long long x = 0;
    while (busy.load(std::memory_order_relaxed)) x = x + 1;
  });

  // Gaps between key presses: mostly melody-like, some fast runs and chords, all with
  // arbitrary fractions of a millisecond.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> melody(40.0, 400.0);
  std::uniform_real_distribution<double> fast(0.2, 25.0);
  std::uniform_int_distribution<int> key(0, 87);
  std::vector<double> offsets;  // ms after the start of the recording
  std::vector<int> keys;
  double at = 0;
  for (int i = 0; i < notes; ++i) {
    at += rng() % 5 == 0 ? fast(rng) : melody(rng);
    offsets.push_back(at);
    keys.push_back(key(rng));
  }

  // --- Record: the recorder's tick and RecordNote, as the main window runs them.
  MillisecondTicker timerRecord;
  qint64 timeT = 0;
  QString playT;
  QObject::connect(&timerRecord, &MillisecondTicker::ticked, [&] { ++timeT; });

  std::vector<Clock::time_point> pressed(notes);
  std::vector<double> handlingDelay(notes);
  QEventLoop recordLoop;
  QObject receiver;
  const Clock::time_point recordStart = Clock::now();
  timerRecord.start();
  std::thread injector([&] {
    for (int i = 0; i < notes; ++i) {
      std::this_thread::sleep_until(recordStart +
                                    std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double, std::milli>(offsets[i])));
      pressed[i] = Clock::now();
      QMetaObject::invokeMethod(
          &receiver,
          [&, i] {
            handlingDelay[i] = Ms(Clock::now() - pressed[i]);
            // The key handler pauses the recorder, RecordNote appends the record and
            // restarts it.
            if (mode == "pause") {
              timerRecord.pause();
            } else {
              if (mode == "floor") timerRecord.catchUp();
              timerRecord.stop();
            }
            playT += quellwyn::recording::NoteRecord(timeT, QString::number(keys[i]));
            timeT = 0;
            timerRecord.start();
            if (i == notes - 1) recordLoop.quit();
          },
          Qt::QueuedConnection);
    }
  });
  recordLoop.exec();
  injector.join();
  timerRecord.stop();
  playT += quellwyn::recording::kEndMarker;

  // --- Through the recording file, as the player reads it.
  QTemporaryDir dir;
  const QString file = quellwyn::recording::RecordingFilePath(dir.path());
  const auto saved = quellwyn::recording::SaveRecording(file, playT);
  if (!saved.ok) {
    std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.error));
    return 1;
  }
  const QStringList playList =
      quellwyn::recording::SplitPerformance(quellwyn::recording::UnscrambleText(
          quellwyn::recording::LoadRecording(file).value_or(QString()),
          quellwyn::recording::kRecordingKey));

  // --- Play: the player's tick.
  MillisecondTicker timerPlay;
  qint64 counter = 0;
  qsizetype playPos = 0;
  std::vector<Clock::time_point> played;
  std::vector<int> playedKeys;
  QEventLoop playLoop;
  QObject::connect(&timerPlay, &MillisecondTicker::ticked, [&] {
    ++counter;
    const auto step = quellwyn::recording::PlayStepAt(playList, playPos, counter);
    if (step.kind == quellwyn::recording::PlayStep::Kind::kDue) {
      played.push_back(Clock::now());
      playedKeys.push_back(step.note);
      playPos += 2;
      counter = 0;
    } else if (step.kind == quellwyn::recording::PlayStep::Kind::kEnd) {
      timerPlay.stop();
      playLoop.quit();
    }
  });
  const Clock::time_point playStart = Clock::now();
  timerPlay.start();
  playLoop.exec();

  const int plainEvents = PlainTimerEventsPerSecond();
  busy = false;
  burner.join();

  if (static_cast<int>(played.size()) != notes || playedKeys != keys) {
    std::fprintf(stderr, "played %zu notes of %d, or different keys\n", played.size(), notes);
    return 1;
  }

  // Onset error relative to the previous note (the rhythm) and relative to the start (drift).
  // Split into what the recorder measured (count against the pressed gap) and what the player
  // made of the count (played gap against the count), to see where an error comes from.
  std::vector<double> gapError, startError, delay(handlingDelay), countError, playError;
  for (int i = 0; i < notes; ++i) {
    const auto count = static_cast<double>(quellwyn::recording::TextValue(playList[2 * i]));
    const double injected = Ms(pressed[i] - recordStart);
    const double sounded = Ms(played[i] - playStart);
    const double injectedPrev = i ? Ms(pressed[i - 1] - recordStart) : 0.0;
    const double soundedPrev = i ? Ms(played[i - 1] - playStart) : 0.0;
    gapError.push_back((sounded - soundedPrev) - (injected - injectedPrev));
    startError.push_back(sounded - injected);
    countError.push_back(count - (injected - injectedPrev));
    playError.push_back((sounded - soundedPrev) - count);
  }
  const Stats gap = AbsStats(gapError);
  const Stats start = AbsStats(startError);
  const Stats handling = AbsStats(delay);
  const Stats counted = AbsStats(countError);
  const Stats replayed = AbsStats(playError);
  std::printf("notes %d over %.1f s, other core busy, recorder paused by %s\n", notes,
              offsets.back() / 1000.0, mode.constData());
  std::printf(
      "onset vs previous onset, |played - pressed| ms: p50 %.3f  p99 %.3f  max %.3f  "
      "(mean signed %.3f)\n",
      gap.p50, gap.p99, gap.max, Mean(gapError));
  std::printf(
      "onset vs start of take,  |played - pressed| ms: p50 %.3f  p99 %.3f  max %.3f  "
      "(last note %.3f)\n",
      start.p50, start.p99, start.max, startError.back());
  std::printf(
      "  recorder: |count - pressed gap| ms:          p50 %.3f  p99 %.3f  max %.3f  "
      "(mean signed %.3f)\n",
      counted.p50, counted.p99, counted.max, Mean(countError));
  std::printf(
      "  player:   |played gap - count| ms:          p50 %.3f  p99 %.3f  max %.3f  "
      "(mean signed %.3f)\n",
      replayed.p50, replayed.p99, replayed.max, Mean(playError));
  std::printf("key event handling delay ms:                  p50 %.3f  p99 %.3f  max %.3f\n",
              handling.p50, handling.p99, handling.max);
  std::printf("plain 1 ms precise QTimer: %d events in 1000 ms\n", plainEvents);
  return 0;
}
