// Key event to MIDI message: how long the piano takes from a key press arriving at the picture
// area to the note-on handed to the output, through the real window and handler.
//   key_latency [presses]
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "accompaniment/data_file_installer.h"
#include "app/main_form.h"

namespace {

using Clock = std::chrono::steady_clock;

// An output that notes when each note-on reached it.
class StampingMidiOut final : public quellwyn::midi::MidiOut {
 public:
  Clock::time_point lastNoteOn;
  int GetNumDevs() override { return 0; }
  std::string GetDevCapsName(int) override { return {}; }
  std::uint32_t Open(quellwyn::midi::MidiHandle& handle, int) override {
    handle = 1;
    return 0;
  }
  std::uint32_t Close(quellwyn::midi::MidiHandle) override { return 0; }
  std::uint32_t ShortMsg(quellwyn::midi::MidiHandle, std::uint32_t message) override {
    if ((message & 0xF0) == 0x90) lastNoteOn = Clock::now();
    return 0;
  }
  std::string GetErrorText(std::uint32_t) override { return {}; }
};

class SilentDialogs final : public quellwyn::app::Dialogs {
 public:
  void message(Icon, const QString&, const QString&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int presses = argc > 1 ? std::atoi(argv[1]) : 20000;
  QTemporaryDir data;
  quellwyn::accompaniment::InstallDataFiles(data.path());
  StampingMidiOut midi;
  SilentDialogs dialogs;
  quellwyn::app::MainForm form({.midiOut = midi, .dialogs = dialogs, .dataFolder = data.path()});
  form.Form_Load();
  form.Form_Activate();
  form.Timer1->stop();

  const Qt::Key keys[] = {Qt::Key_V, Qt::Key_N, Qt::Key_Comma, Qt::Key_Z, Qt::Key_L};
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(presses));
  for (int i = 0; i < presses; ++i) {
    QKeyEvent press(QEvent::KeyPress, keys[i % 5], Qt::NoModifier);
    const auto sent = Clock::now();
    QApplication::sendEvent(form.PicShow, &press);
    micros.push_back(std::chrono::duration<double, std::micro>(midi.lastNoteOn - sent).count());
    if (i % 64 == 0) QApplication::processEvents();  // let repaints happen as they would
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * double(micros.size() - 1))]; };
  std::printf("key event -> note-on handed to the output, %d presses: p50 %.1f us, p99 %.1f us, max %.1f us\n",
              presses, at(0.5), at(0.99), micros.back());
  return 0;
}
