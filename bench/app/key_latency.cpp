// SPDX-License-Identifier: GPL-3.0-or-later
// Key event to MIDI message: how long the piano takes from a key press arriving at the picture
// area to the note-on handed to the output, through the real window and handler.
//   key_latency [presses]
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include <QTimer>
#include "accompaniment/data_file_installer.h"

#include "app/main_form.h"
#include "window_bench.h"

using quellwyn::bench::Clock;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int presses = argc > 1 ? std::atoi(argv[1]) : 20000;
  QTemporaryDir data;
  quellwyn::accompaniment::InstallDataFiles(data.path());
  Clock::time_point lastNoteOn;
  quellwyn::bench::StampingMidiOut midi([&](Clock::time_point at) { lastNoteOn = at; });
  quellwyn::bench::SilentDialogs dialogs;
  quellwyn::app::MainForm form({.midiOut = midi, .dialogs = dialogs, .dataFolder = data.path()});
  form.Load();
  form.Activate();
  // The power-on chime would play over the measurement.
  form.findChild<QTimer*>(QStringLiteral("chimeTimer"))->stop();

  const Qt::Key keys[] = {Qt::Key_V, Qt::Key_N, Qt::Key_Comma, Qt::Key_Z, Qt::Key_L};
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(presses));
  for (int i = 0; i < presses; ++i) {
    QKeyEvent press(QEvent::KeyPress, keys[i % 5], Qt::NoModifier);
    const auto sent = Clock::now();
    QApplication::sendEvent(form.findChild<QWidget*>(QStringLiteral("pictureArea")), &press);
    micros.push_back(std::chrono::duration<double, std::micro>(lastNoteOn - sent).count());
    if (i % 64 == 0) QApplication::processEvents();  // let repaints happen as they would
  }
  const std::string what =
      "key event -> note-on handed to the output, " + std::to_string(presses) + " presses";
  quellwyn::bench::PrintPercentiles(what.c_str(), std::move(micros));
  return 0;
}
