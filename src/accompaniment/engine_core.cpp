// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/engine_core.h"

#include <algorithm>
#include <cmath>

namespace quellwyn::accompaniment {
namespace {

constexpr int kBlock = DrumSynth::kBlock;
constexpr double kHalfBlock = kBlock / 2.0;
// A hit exactly half a block from two block starts goes to the earlier one. The margin is far
// above the rounding noise of the tick arithmetic, so the choice never depends on it.
constexpr double kTieTicks = 1e-6;

}  // namespace

EngineCore::EngineCore(DrumSynth& synth, double sampleRate, double tempo)
    : synth_(synth), sampleRate_(sampleRate), clock_(sampleRate, tempo), gain_(sampleRate) {
  lastOn_.fill(-1.0);
  // This does not set `explicitKit_`, so the first segment may still bring its own kit.
  SelectKit(synth_.KitFor(128, 0));
}

bool EngineCore::Post(const EngineCommand& command) noexcept {
  return commands_.Push(command);
}

void EngineCore::SetVolume(int hundredthsDb) noexcept {
  volume_.store(hundredthsDb, std::memory_order_release);
}

Kit EngineCore::PlayingKit() const noexcept {
  Kit kit;
  kit.bank = kitBank_.load(std::memory_order_acquire);
  kit.program = kitProgram_.load(std::memory_order_acquire);
  kit.standIn = kitStandIn_.load(std::memory_order_acquire);
  // The font id is not published: 0 or -1 only makes Valid() tell whether a kit is playing.
  kit.sfontId = kit.bank >= 0 ? 0 : -1;
  return kit;
}

// Adds to what the buffers already hold. `blockPos_` carries the unused rest of a block over to
// the next call: 100 frames from a fresh block take 64 and then 36, leaving 28.
void EngineCore::Render(float* left, float* right, int frames) noexcept {
  int done = 0;
  while (done < frames) {
    if (blockPos_ == kBlock) {
      ProduceBlock();
      blockPos_ = 0;
    }
    const int n = std::min(kBlock - blockPos_, frames - done);
    for (int i = 0; i < n; ++i) {
      left[done + i] += blockLeft_[std::size_t(blockPos_ + i)];
      right[done + i] += blockRight_[std::size_t(blockPos_ + i)];
    }
    blockPos_ += n;
    done += n;
  }
}

// One block of kBlock samples starting at sample B. A hit sounds from the block start nearest to
// its exact time, so it is never more than half a block early or late.
void EngineCore::ProduceBlock() noexcept {
  const double blockSample = produced_;
  EngineCommand command;
  bool commanded = false;
  // All waiting commands are applied before the clock advances, so a tempo or start posted for now
  // already shapes this block.
  while (commands_.Pop(command)) {
    Apply(command);
    commanded = true;
  }

  // The window ends at the middle of the block. A block starting at sample 640 takes the hits from
  // about 608 to 672, so one due at 650 sounds at 640.
  const double limit = clock_.AdvanceTo(blockSample + kHalfBlock);
  if (startNow_) {
    // Started by a command of this block: the segment begins at the block's first sample.
    startNow_ = false;
    Start(nowStart_, clock_.TickAtSample(blockSample));
  }
  if (hasPendingStart_ && limit > pendingStart_.tick) {
    hasPendingStart_ = false;
    // The exact tick stays the segment's origin even when it falls inside a block, so later hits
    // keep their true spacing.
    Start(pendingStart_, pendingStart_.tick);
  }
  // Checked after the starts, because Start clears this tick: a stop meant for the previous
  // segment does not end the new one.
  if (pendingStopTick_ >= 0 && limit > pendingStopTick_) {
    pendingStopTick_ = -1;
    Halt();
  }
  // Note-offs go out before the new hits, so an old release cannot cut a note struck in this
  // block.
  ReleaseNotes(blockSample + kHalfBlock);
  if (segment_ != nullptr) FireHits(fireLimit_, limit + kTieTicks, blockSample);
  // Moves on even with no segment playing. It is the next window's lower edge, so a hit on the
  // boundary fires once.
  fireLimit_ = limit + kTieTicks;

  // A stopped rhythm whose last hit has died away costs nothing: the synth is not run until
  // the next command.
  const bool busy = commanded || segment_ != nullptr || startNow_ || hasPendingStart_;
  if (busy) quietBlocks_ = 0;
  if (quietBlocks_ >= kQuietBlocksBeforeSleep) {
    blockLeft_.fill(0.0f);
    blockRight_.fill(0.0f);
  } else {
    synth_.RenderBlock(blockLeft_.data(), blockRight_.data());
    gain_.Process(blockLeft_.data(), blockRight_.data(), kBlock,
                  MasterGain::GainFor(volume_.load(std::memory_order_acquire)));
    float peak = 0.0f;
    for (int i = 0; i < kBlock; ++i)
      peak = std::max(
          {peak, std::fabs(blockLeft_[std::size_t(i)]), std::fabs(blockRight_[std::size_t(i)])});
    // Only consecutive quiet blocks count; one louder block starts the count again.
    quietBlocks_ = peak < kInaudible ? quietBlocks_ + 1 : 0;
  }
  // Time advances while the synth sleeps too, so music time keeps running after a stop.
  produced_ += kBlock;
  musicTime_.store(std::int64_t(std::floor(limit)), std::memory_order_release);
}

void EngineCore::Apply(const EngineCommand& command) noexcept {
  switch (command.type) {
    case EngineCommand::Type::PlayPrimary:
      hasPendingStart_ = false;
      startNow_ = false;
      if (command.tick > clock_.Now()) {
        pendingStart_ = command;
        hasPendingStart_ = true;
      } else {
        nowStart_ = command;
        // Only noted here: ProduceBlock starts it once the remaining commands are applied and the
        // clock has advanced. If several arrive in one block, the last wins.
        startNow_ = true;
      }
      break;
    case EngineCommand::Type::StopPrimary:
      // A stop is ignored unless its segment is playing or waiting to start.
      if (command.segment != segment_ && !(startNow_ && command.segment == nowStart_.segment) &&
          !(hasPendingStart_ && command.segment == pendingStart_.segment)) {
        break;
      }
      if (command.tick > clock_.Now()) {
        pendingStopTick_ = command.tick;
      } else {
        // Without clearing both flags, a start still waiting would bring the rhythm back after the
        // halt.
        hasPendingStart_ = false;
        startNow_ = false;
        Halt();
      }
      break;
    case EngineCommand::Type::StopAll:
      hasPendingStart_ = false;
      startNow_ = false;
      Halt();
      break;
    case EngineCommand::Type::Tempo:
      clock_.ScheduleTempo(command.tick, command.value);
      break;
    case EngineCommand::Type::MasterGroove:
      // The pattern cached for the current bar stays, so a new groove level is heard from the next
      // bar.
      masterGroove_ = int(command.value);
      break;
    case EngineCommand::Type::ApplyKit:
      // Nothing here sets this back, so from the first explicit kit on, segments no longer change
      // the kit.
      explicitKit_ = true;
      SelectKit(command.kit);
      break;
  }
}

void EngineCore::Start(const EngineCommand& command, double startTick) noexcept {
  segment_ = command.segment;
  style_ = command.style;
  startTick_ = startTick;
  // Bars count from 0, so -1 forces a fresh lookup and the pattern pointer taken from the previous
  // style is not used again.
  cachedBar_ = -1;
  pendingStopTick_ = -1;
  // A band chosen explicitly outranks the segment's own band track.
  if (!explicitKit_ && command.kit.Valid()) SelectKit(command.kit);
  playing_.store(segment_ != nullptr, std::memory_order_release);
}

void EngineCore::Halt() noexcept {
  segment_ = nullptr;
  style_ = nullptr;
  synth_.AllSoundsOff();
  // The ring works from any head position, so emptying it needs only the count.
  noteOffCount_ = 0;
  playing_.store(false, std::memory_order_release);
}

void EngineCore::SelectKit(const Kit& kit) noexcept {
  synth_.SelectKit(kit);
  // Publishes what the synth reports after the selection, not what was asked for.
  const Kit playing = synth_.PlayingKit();
  kitBank_.store(playing.bank, std::memory_order_release);
  kitProgram_.store(playing.program, std::memory_order_release);
  kitStandIn_.store(playing.standIn, std::memory_order_release);
}

const PatternData& EngineCore::PatternForBar(std::int64_t bar) noexcept {
  if (bar != cachedBar_ || cachedPattern_ == nullptr) {
    const int own = segment_->GrooveAt(bar * kTicksPerBar);
    // A segment level of 20 with a master groove of 9 gives 29; sums outside 1 to 100 are held at
    // the nearer end.
    const int level = std::clamp(own + masterGroove_, 1, 100);
    cachedPattern_ = &style_->PatternForGroove(level);
    cachedBar_ = bar;
  }
  return *cachedPattern_;
}

void EngineCore::FireHits(double fromTick, double toTick, double blockSample) noexcept {
  // From here on ticks count from the segment's start; the part of the window before it is cut
  // off.
  const double from = std::max(0.0, fromTick - startTick_);
  const double to = toTick - startTick_;
  const double length = double(segment_->LengthTicks());
  if (to > from) {
    for (std::int64_t bar = std::int64_t(from) / kTicksPerBar;
         bar < segment_->bars && double(bar) * kTicksPerBar < to; ++bar) {
      const PatternData& pattern = PatternForBar(bar);
      // Patterns repeat in step with the segment's bar number: bar 5 plays bar 1 of a four-bar
      // pattern, even if that pattern was only just chosen.
      const std::size_t patternBar = std::size_t(bar % pattern.bars);
      const double barTick = double(bar) * kTicksPerBar;
      const double patternBarTick = double(patternBar) * kTicksPerBar;
      // `barFirst` needs one entry more than the pattern has bars, since the next entry marks
      // where a bar's hits end.
      for (std::uint32_t i = pattern.barFirst[patternBar]; i < pattern.barFirst[patternBar + 1];
           ++i) {
        const DrumHit& hit = pattern.hits[i];
        // Hit ticks count from the pattern's start. At 3072 ticks a bar, a hit at 3840 in pattern
        // bar 1 falls at 15360 + 768 = 16128 in segment bar 5.
        const double tick = barTick + (hit.tick - patternBarTick);
        if (tick < from || tick >= to) continue;
        synth_.NoteOn(hit.key, hit.velocity);
        // Uses the same block start as the note-off below, so ReleaseNotes can tell whether that
        // note-off belongs to the newest hit.
        lastOn_[hit.key] = blockSample;
        QueueNoteOff(blockSample + kNoteHoldSeconds * sampleRate_, hit.key);
      }
    }
  }
  // Tested after the hits are fired, so those in the last window still sound; their note-offs stay
  // queued.
  if (to >= length) {
    // The segment has run out: its last hits ring on.
    segment_ = nullptr;
    style_ = nullptr;
    playing_.store(false, std::memory_order_release);
  }
}

void EngineCore::QueueNoteOff(double sample, std::uint8_t key) noexcept {
  // When the ring is full, the oldest note is released early to make room.
  if (noteOffCount_ == noteOffs_.size()) ReleaseNotes(noteOffs_[noteOffHead_].sample);
  noteOffs_[(noteOffHead_ + noteOffCount_) % noteOffs_.size()] = {sample, key};
  ++noteOffCount_;
}

void EngineCore::ReleaseNotes(double untilSample) noexcept {
  // The hold time is constant and block starts only grow, so the queue is in time order and
  // looking at the head is enough.
  while (noteOffCount_ > 0 && noteOffs_[noteOffHead_].sample <= untilSample) {
    const NoteOff off = noteOffs_[noteOffHead_];
    noteOffHead_ = (noteOffHead_ + 1) % noteOffs_.size();
    --noteOffCount_;
    // A newer hit on the same key owns it now; its own note-off comes later.
    if (lastOn_[off.key] + kNoteHoldSeconds * sampleRate_ <= off.sample) synth_.NoteOff(off.key);
  }
}

}  // namespace quellwyn::accompaniment
