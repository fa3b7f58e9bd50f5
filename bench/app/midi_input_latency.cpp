// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI keyboard to synth: how long a note-on takes from the moment the input's thread receives it
// (where RtMidi calls us) to the note-on handed to the output, with the real window listening.
// Measured twice in one run: with the interface thread idle, and with it busy for `busy_ms` of
// every `busy_ms` + 10 ms, as a long paint or a slow file read would hold it.
//   midi_input_latency_bench [notes] [gap_ms] [busy_ms]
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "accompaniment/data_file_installer.h"
#include "app/main_form.h"
#include "window_bench.h"

using quellwyn::bench::Clock;

namespace {

// One keyboard, plugged in from the start; a thread of the benchmark plays it.
class BenchInputs final : public quellwyn::midi::MidiInputs {
 public:
  quellwyn::midi::MidiBytesReceiver receiver;
  std::vector<quellwyn::midi::MidiInputPort> List() override {
    return {{"bench", "bench", quellwyn::midi::MidiInputPort::Api::kAlsa, true}};
  }
  bool Connect(const quellwyn::midi::MidiInputPort&, quellwyn::midi::MidiBytesReceiver r) override {
    receiver = std::move(r);
    return true;
  }
  void Disconnect(const std::string&) override { receiver = nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int notes = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int gapMs = argc > 2 ? std::atoi(argv[2]) : 4;
  const int busyMs = argc > 3 ? std::atoi(argv[3]) : 50;
  QTemporaryDir data;
  quellwyn::accompaniment::InstallDataFiles(data.path());
  // Written by the playing thread before each message goes into the keyboard, read by whichever
  // thread hands the note-on to the output; the playing thread waits for nothing in between.
  std::vector<Clock::time_point> sent(static_cast<std::size_t>(notes));
  std::vector<double> micros;
  std::atomic<std::size_t> heard{0};
  quellwyn::bench::StampingMidiOut midi([&](Clock::time_point at) {
    const std::size_t i = heard.load();
    if (i < sent.size()) {
      micros.push_back(std::chrono::duration<double, std::micro>(at - sent[i]).count());
      heard.store(i + 1);
    }
  });
  quellwyn::bench::SilentDialogs dialogs;
  BenchInputs inputs;
  quellwyn::app::MainForm form(
      {.midiOut = midi, .dialogs = dialogs, .dataFolder = data.path(), .midiInputs = &inputs});
  form.Load();
  form.show();
  form.Activate();
  // The power-on chime would play over the measurement.
  form.findChild<QTimer*>(QStringLiteral("chimeTimer"))->stop();
  if (!inputs.receiver) {
    std::fprintf(stderr, "the window did not listen to the keyboard\n");
    return 1;
  }

  // Holds the interface thread as a long paint would, while `busy` is set.
  std::atomic<bool> busy{false};
  QTimer hog;
  hog.setInterval(10);
  QObject::connect(&hog, &QTimer::timeout, [&] {
    if (!busy) return;
    const auto until = Clock::now() + std::chrono::milliseconds(busyMs);
    while (Clock::now() < until) {
    }
  });
  hog.start();

  // Plays single notes up and down the keyboard, each let go before the next, as a quick player.
  auto play = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < notes; ++i) {
      const auto note = static_cast<std::uint8_t>(36 + i % 48);
      const std::uint8_t on[] = {0x90, note, 100};
      const std::uint8_t off[] = {0x80, note, 0};
      sent[static_cast<std::size_t>(i)] = Clock::now();
      inputs.receiver(on, sizeof on);
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      inputs.receiver(off, sizeof off);
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
  };
  for (const bool windowBusy : {false, true}) {
    busy = windowBusy;
    micros.clear();
    heard = 0;
    std::atomic<bool> done{false};
    std::thread player([&] {
      play();
      done = true;
    });
    // A loop of its own: quitting the application's would close the window after the first run.
    QEventLoop loop;
    QTimer finished;
    QObject::connect(&finished, &QTimer::timeout, [&] {
      if (done && heard.load() >= static_cast<std::size_t>(notes)) loop.quit();
    });
    finished.start(50);
    loop.exec();
    player.join();
    busy = false;
    const std::string what =
        std::string("MIDI message received -> note-on handed to the output, window ") +
        (windowBusy ? "busy " + std::to_string(busyMs) + " ms of every " +
                          std::to_string(busyMs + 10) + " ms"
                    : std::string("idle")) +
        ", " + std::to_string(notes) + " notes " + std::to_string(gapMs) + " ms apart";
    quellwyn::bench::PrintPercentiles(what.c_str(), micros);
  }
  return 0;
}
