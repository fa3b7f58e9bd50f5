// SPDX-License-Identifier: GPL-3.0-or-later
// What the window benchmarks share: an output that reports each note-on as it arrives, a dialog
// sink that shows nothing, and the percentile line they print.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/dialogs.h"
#include "midi/midi_out.h"

namespace quellwyn::bench {

using Clock = std::chrono::steady_clock;

// Calls onNoteOn with the moment each note-on reached the output; everything else is accepted.
class StampingMidiOut final : public midi::MidiOut {
 public:
  explicit StampingMidiOut(std::function<void(Clock::time_point)> onNoteOn)
      : onNoteOn_(std::move(onNoteOn)) {}
  int GetNumDevs() override { return 0; }
  std::string GetDevCapsName(int) override { return {}; }
  std::uint32_t Open(midi::MidiHandle& handle, int) override {
    handle = 1;
    return 0;
  }
  std::uint32_t Close(midi::MidiHandle) override { return 0; }
  std::uint32_t ShortMsg(midi::MidiHandle, std::uint32_t message) override {
    if ((message & 0xF0) == 0x90) onNoteOn_(Clock::now());
    return 0;
  }
  std::string GetErrorText(std::uint32_t) override { return {}; }

 private:
  std::function<void(Clock::time_point)> onNoteOn_;
};

class SilentDialogs final : public app::Dialogs {
 public:
  void message(Icon, const QString&, const QString&) override {}
  QString saveFileName(const QString&, const std::vector<FileType>&) override { return {}; }
  QString openFileName(const QString&, const QString&) override { return {}; }
  bool ask(const QString&, const QString&) override { return false; }
};

// Prints "<what>: p50 .. us, p99 .. us, max .. us" for a set of timings in microseconds.
inline void PrintPercentiles(const char* what, std::vector<double> micros) {
  if (micros.empty()) {
    std::printf("%s: nothing measured\n", what);
    return;
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[static_cast<std::size_t>(q * double(micros.size() - 1))];
  };
  std::printf("%s: p50 %.1f us, p99 %.1f us, max %.1f us\n", what, at(0.5), at(0.99),
              micros.back());
}

}  // namespace quellwyn::bench
