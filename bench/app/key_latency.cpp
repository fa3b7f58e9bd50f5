// SPDX-License-Identifier: GPL-3.0-or-later
// Key event to MIDI message: how long the piano takes from a key press arriving at the picture
// area to the note-on handed to the output, through the real window and handler. Measured with
// the main window alone, then with the practice window open and playing a piece in 欣赏 (its
// falling notes moving sixty times a second, then the same piece on the grand staff and in 简谱),
// in the same run:
//   - sent: each press handed straight to the picture area, as before;
//   - queued: each press posted from another thread into the event loop, as the X server's
//     events arrive, so that it waits behind whatever the interface thread is drawing.
//   key_latency [presses] [queued presses]   (20000 and 1500 by default)
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "accompaniment/data_file_installer.h"
#include "app/main_form.h"
#include "practice/practice_window.h"
#include "../practice/paced_clock.h"
#include "window_bench.h"

namespace {

using quellwyn::bench::Clock;
constexpr Qt::Key kKeys[] = {Qt::Key_V, Qt::Key_N, Qt::Key_Comma, Qt::Key_Z, Qt::Key_L};

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

struct Rig {
  Clock::time_point lastNoteOn;
  // Queued presses: the moment the press was posted, and the note-on's delay after it.
  std::atomic<std::int64_t> postedAtNs{0};
  std::atomic<bool> heard{true};
  std::vector<double> queuedMicros;
};

void MeasureSent(QWidget* pictureArea, Rig& rig, int presses, const std::string& where) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(presses));
  for (int i = 0; i < presses; ++i) {
    QKeyEvent press(QEvent::KeyPress, kKeys[i % 5], Qt::NoModifier);
    const auto sent = Clock::now();
    QApplication::sendEvent(pictureArea, &press);
    micros.push_back(Micros(rig.lastNoteOn - sent));
    if (i % 64 == 0) QApplication::processEvents();  // let repaints happen as they would
  }
  const std::string what =
      where + ", sent: key event -> note-on handed to the output, " + std::to_string(presses) + " presses";
  quellwyn::bench::PrintPercentiles(what.c_str(), std::move(micros));
}

void MeasureQueued(QWidget* pictureArea, Rig& rig, int presses, const std::string& where) {
  rig.queuedMicros.clear();
  rig.queuedMicros.reserve(static_cast<std::size_t>(presses));
  std::thread typist([&] {
    // Presses 4 to 12 ms apart, so that they fall on every moment of a frame.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> gapUs(4000, 12000);
    auto waitHeard = [&] {
      const auto giveUp = Clock::now() + std::chrono::seconds(2);
      while (!rig.heard.load() && Clock::now() < giveUp) std::this_thread::yield();
      if (!rig.heard.exchange(true)) std::fprintf(stderr, "a queued press sounded no note\n");
    };
    for (int i = 0; i < presses; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
      waitHeard();
      rig.heard = false;
      rig.postedAtNs = Clock::now().time_since_epoch().count();
      QCoreApplication::postEvent(pictureArea,
                                  new QKeyEvent(QEvent::KeyPress, kKeys[i % 5], Qt::NoModifier));
    }
    waitHeard();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QApplication::exec();
  typist.join();
  const std::string what = where + ", queued: key posted -> note-on handed to the output, " +
                           std::to_string(presses) + " presses";
  quellwyn::bench::PrintPercentiles(what.c_str(), std::move(rig.queuedMicros));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int presses = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int queued = argc > 2 ? std::atoi(argv[2]) : 1500;
  QTemporaryDir data;
  quellwyn::accompaniment::InstallDataFiles(data.path());
  Rig rig;
  quellwyn::bench::StampingMidiOut midi([&](Clock::time_point at) {
    rig.lastNoteOn = at;
    if (!rig.heard.load()) {
      rig.queuedMicros.push_back(
          Micros(at.time_since_epoch() - Clock::duration(rig.postedAtNs.load())));
      rig.heard = true;
    }
  });
  quellwyn::bench::SilentDialogs dialogs;
  quellwyn::songs::PracticeClock practiceClock(quellwyn::bench::PacedClock::kRate);
  quellwyn::app::MainForm form({.midiOut = midi,
                                .dialogs = dialogs,
                                .dataFolder = data.path(),
                                .practiceClock = &practiceClock});
  form.Load();
  form.Activate();
  // The power-on chime would play over the measurement.
  form.findChild<QTimer*>(QStringLiteral("chimeTimer"))->stop();
  auto* pictureArea = form.findChild<QWidget*>(QStringLiteral("pictureArea"));

  MeasureSent(pictureArea, rig, presses, "main window alone");
  MeasureQueued(pictureArea, rig, queued, "main window alone");

  // The practice window at full-HD size, a piece of 5000 notes playing in 欣赏.
  const QString piece = data.filePath(QStringLiteral("piece.mid"));
  if (!quellwyn::bench::WriteTwoHandFile(piece, 5000)) return 1;
  quellwyn::bench::PacedClock paced(practiceClock);
  form.OpenPiece(piece);
  auto* practice = form.findChild<quellwyn::practice::PracticeWindow*>();
  if (!practice) return 1;
  practice->resize(1920, 1080);
  QAbstractButton* play = nullptr;
  for (QAbstractButton* button : practice->findChildren<QAbstractButton*>())
    if (button->accessibleName() == QStringLiteral("播放")) play = button;
  if (!play) return 1;
  play->click();
  QElapsedTimer lead;  // past the lead-in, so that notes fall
  lead.start();
  while (lead.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  MeasureSent(pictureArea, rig, presses, "practice window playing");
  MeasureQueued(pictureArea, rig, queued, "practice window playing");
  // The same piece going on, shown on the grand staff and in 简谱.
  using quellwyn::practice::PieceView;
  for (const auto& [view, name] : {std::pair{PieceView::kStaff, "五线谱"}, std::pair{PieceView::kNumbered, "简谱"}}) {
    practice->ShowPieceView(view);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    MeasureQueued(pictureArea, rig, queued, std::string("practice window playing, ") + name);
  }
  return 0;
}
