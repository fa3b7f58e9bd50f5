// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The audio-thread half of the performance: it takes commands from the interface thread through a
// lock-free queue, runs the music clock, sequences the drum hits of the playing segment into the
// synth at block boundaries, and applies the master volume. Render() never blocks, locks or
// allocates; offline rendering in tests and benchmarks calls the same Render().

#include <array>
#include <atomic>
#include <cstdint>

#include "accompaniment/drum_synth.h"
#include "accompaniment/master_gain.h"
#include "accompaniment/music_clock.h"
#include "accompaniment/music_data.h"
#include "base/spsc_queue.h"

namespace quellwyn::accompaniment {

struct EngineCommand {
  enum class Type : std::uint8_t {
    PlayPrimary,
    StopPrimary,
    StopAll,
    Tempo,
    MasterGroove,
    ApplyKit
  };
  Type type = Type::StopAll;
  const SegmentData* segment = nullptr;  // kept alive by the performance until close-down
  const StyleData* style = nullptr;
  Kit kit{};         // PlayPrimary: the segment's own band; ApplyKit: the band to apply
  double tick = 0;   // Tempo: from this music time; PlayPrimary/StopPrimary: not before it
  double value = 0;  // Tempo: beats per minute; MasterGroove: the level
};

class EngineCore {
 public:
  static constexpr double kNoteHoldSeconds = 2.0;  // note-off after a hit, for looping samples

  EngineCore(DrumSynth& synth, double sampleRate, double tempo);

  // Interface thread.
  bool Post(const EngineCommand& command) noexcept;  // false when the queue is full (dropped)
  void SetVolume(int hundredthsDb) noexcept;
  std::int64_t MusicTime() const noexcept { return musicTime_.load(std::memory_order_acquire); }
  bool Playing() const noexcept { return playing_.load(std::memory_order_acquire); }
  Kit PlayingKit() const noexcept;

  // Audio thread: adds `frames` samples into left/right.
  void Render(float* left, float* right, int frames) noexcept;

 private:
  struct NoteOff {
    double sample;
    std::uint8_t key;
  };

  void ProduceBlock() noexcept;
  void Apply(const EngineCommand& command) noexcept;
  void Start(const EngineCommand& command, double startTick) noexcept;
  void Halt() noexcept;
  void SelectKit(const Kit& kit) noexcept;
  void FireHits(double fromTick, double toTick, double blockSample) noexcept;
  const PatternData& PatternForBar(std::int64_t bar) noexcept;
  void QueueNoteOff(double sample, std::uint8_t key) noexcept;
  void ReleaseNotes(double untilSample) noexcept;

  DrumSynth& synth_;
  double sampleRate_;
  MusicClock clock_;
  MasterGain gain_;
  base::SpscQueue<EngineCommand, 256> commands_;

  // Audio-thread state.
  std::array<float, DrumSynth::kBlock> blockLeft_{};
  std::array<float, DrumSynth::kBlock> blockRight_{};
  int blockPos_ = DrumSynth::kBlock;
  double produced_ = 0;  // samples produced so far
  // Blocks in a row below hearing (about -100 dBFS); after half a second of them with nothing
  // playing, the synth sleeps.
  static constexpr float kInaudible = 1e-5f;
  static constexpr int kQuietBlocksBeforeSleep = 48000 / 2 / DrumSynth::kBlock;
  int quietBlocks_ = 0;
  double fireLimit_ = 0;  // hits before this music time have been sent
  const SegmentData* segment_ = nullptr;
  const StyleData* style_ = nullptr;
  double startTick_ = 0;
  std::int64_t cachedBar_ = -1;
  const PatternData* cachedPattern_ = nullptr;
  int masterGroove_ = 0;
  bool explicitKit_ = false;
  EngineCommand nowStart_{};
  bool startNow_ = false;
  EngineCommand pendingStart_{};
  bool hasPendingStart_ = false;
  double pendingStopTick_ = -1;
  std::array<NoteOff, 1024> noteOffs_{};
  std::size_t noteOffHead_ = 0;
  std::size_t noteOffCount_ = 0;
  std::array<double, 128> lastOn_{};

  // Published to the interface thread.
  std::atomic<int> volume_{0};
  std::atomic<std::int64_t> musicTime_{0};
  std::atomic<bool> playing_{false};
  std::atomic<int> kitBank_{-1};
  std::atomic<int> kitProgram_{-1};
  std::atomic<bool> kitStandIn_{false};
};

}  // namespace quellwyn::accompaniment
