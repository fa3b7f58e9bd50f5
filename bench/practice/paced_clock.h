// SPDX-License-Identifier: GPL-3.0-or-later
// What the practice benchmarks share: a thread that advances a practice clock block by block at
// the pace of a sound card, as the audio thread does, with the notes due sent nowhere; and a
// piece's file written by the program's own MIDI writer.
#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/monotonic_clock.h"
#include "songs/midi_file_writer.h"
#include "songs/practice_clock.h"
#include "../songs/two_hand_piece.h"

namespace quellwyn::bench {

class PacedClock {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBlockFrames = 64;

  explicit PacedClock(songs::PracticeClock& clock)
      : thread_([this, &clock] {
          NullSink sink;
          const auto period = std::chrono::nanoseconds(std::int64_t{kBlockFrames} * 1'000'000'000 / kRate);
          auto next = std::chrono::steady_clock::now();
          while (!stop_.load(std::memory_order_relaxed)) {
            clock.Advance(kBlockFrames, base::MonotonicNs(), sink);
            next += period;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~PacedClock() {
    stop_ = true;
    thread_.join();
  }
  PacedClock(const PacedClock&) = delete;
  PacedClock& operator=(const PacedClock&) = delete;

 private:
  class NullSink final : public audio::NoteSchedule::Sink {
   public:
    void Play(std::uint32_t) noexcept override {}
  };
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Writes TwoHandPiece(notes, seed) as a MIDI file at `path`; false if it could not.
inline bool WriteTwoHandFile(const QString& path, int notes, unsigned seed = 7) {
  const std::vector<std::uint8_t> bytes = songs::WriteMidiFile(TwoHandPiece(notes, seed));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
             qint64(bytes.size());
}

}  // namespace quellwyn::bench
