// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_source.h"
#include "audio/note_schedule.h"
#include "base/monotonic_clock.h"
#include "base/spsc_queue.h"

namespace quellwyn::audio {

// The built-in General MIDI synthesizer behind device -1. Short messages come from the
// interface thread through FluidSynth's thread-safe calls; the audio thread only renders.
// Channels 0 to 15 are the keys' and the player's; 16 to 31 a note schedule's (16 + 9 is a drum
// channel, as 9 is).
class EmbeddedSynth final : public AudioSource {
 public:
  // The first of the schedule's channels: its channel c plays on kScheduleChannels + c.
  static constexpr int kScheduleChannels = 16;
  // A note-on that reaches the audio thread later than this after it was played is dropped: a
  // few periods of any server, far above the jitter of a running one, far below what a player
  // hears as a stumble. Whatever held the stream up (a stalled server, a sink that went away),
  // the notes played meanwhile never come out together when it runs again.
  static constexpr std::int64_t kLateNs = 50'000'000;
  // The clock a note's time is read on: nanoseconds of the monotonic clock in the program.
  using Clock = std::int64_t (*)() noexcept;
  // kOffline: rendered as fast as the caller likes (an export), so no note is ever late.
  enum class Pace { kRealTime, kOffline };

  // Makes the synth and loads the SoundFont at `soundFontPath` on a thread of its own, so that
  // the program can go on starting meanwhile; it renders silence until then. An empty or
  // unreadable path leaves a silent synth.
  explicit EmbeddedSynth(const std::string& soundFontPath, Pace pace = Pace::kRealTime,
                         Clock clock = base::MonotonicNs);
  ~EmbeddedSynth() override;
  EmbeddedSynth(const EmbeddedSynth&) = delete;
  EmbeddedSynth& operator=(const EmbeddedSynth&) = delete;

  bool hasSoundFont();

  // Plays one MIDI channel message (status in bits 0-7), played at `playedNs` on the clock. It
  // reaches the synth in the audio thread's next period, in order; a program change is made at
  // once, as it may load samples. The first message waits for the SoundFont, so no note is lost
  // to a font still loading: its time counts from the end of the loading. Any thread may send.
  void send(std::uint32_t message, std::int64_t playedNs);
  // The same, played now.
  void send(std::uint32_t message);
  // Silences the keys' channels, as a device does when it is closed: after every message sent
  // before.
  void allSoundsOff();

  // Any thread. The schedule the audio thread advances at the start of each of FluidSynth's
  // 64-frame blocks, so that its notes start on them; while it is Active() the synth never
  // sleeps. Null clears it. The caller keeps it alive while it is set, and after clearing it
  // until one period has passed (or simply for the program's life).
  void SetSchedule(NoteSchedule* schedule);
  // Interface thread: the program of the schedule's channel `channel` (0..15). Made at once,
  // never on the audio thread, as it may load samples.
  void SetScheduleProgram(int channel, int program);

  void render(float* left, float* right, int frames) noexcept override;
  // True while a schedule has something to play: its clock runs on the stream's periods.
  bool keepsStreamRunning() const noexcept override;
  // While no stream runs, a note is dropped, and what sounds when the stream stops is silenced:
  // a note is heard at its time or not at all.
  void streamRunning(bool running) noexcept override;
  // Notes dropped because no stream ran, since the start.
  int droppedNotes() const { return droppedNotes_.load(); }
  // Notes dropped because they reached the audio thread too late, since the start.
  int lateNotes() const { return lateNotes_.load(); }

 private:
  struct TimedMessage {
    std::uint32_t message;
    std::int64_t playedNs;
  };

  void* settings_ = nullptr;  // fluid_settings_t
  void finishLoading();
  void push(const TimedMessage& message);
  // Audio thread: hands the synth what was sent since the last period, dropping late notes.
  void playSentMessages(void* synth) noexcept;
  // Says on the log, once for each stretch of them, that late notes were dropped.
  void reportLateNotes();
  // Audio thread: renders `frames` into the scratch pair and adds it to left/right; returns the
  // peak. With a schedule, in blocks that end where FluidSynth's own 64-frame blocks end, each
  // one advancing the schedule first, so its notes start on the block they fall in.
  float renderFrames(void* synth, NoteSchedule* schedule, float* left, float* right,
                     int frames) noexcept;

  const Pace pace_;
  const Clock clock_;
  // Large enough for every message of a long stall; when full anyway, the audio thread lets
  // every key go rather than leave one sounding whose note-off was lost.
  base::SpscQueue<TimedMessage, 2048> messages_;
  std::mutex sendMutex_;  // between the threads that send; the audio thread never takes it
  std::atomic<bool> overflowed_{false};
  std::atomic<int> lateNotes_{0};
  std::atomic<std::int64_t> latestLateNs_{0};  // how late the last dropped note was
  std::int64_t loadedNs_ = 0;                  // when the loading ended, set before the join
  int lateNotesReported_ = 0;                  // under sendMutex_

  std::atomic<void*> synth_ = nullptr;  // fluid_synth_t, made on the loading thread
  std::atomic<bool> streamRuns_{true};  // a synth rendered by hand, as in a test, always runs
  std::atomic<int> droppedNotes_{0};

  std::atomic<NoteSchedule*> schedule_ = nullptr;
  // Audio thread only: every frame asked for (the offline pace's clock), and how far FluidSynth
  // is into its own 64-frame block.
  std::int64_t renderedFrames_ = 0;
  int synthBlockFrames_ = 0;

  // Silence costs nothing: once the output has stayed below hearing for a while and no message
  // came, the synth is not run until the next message.
  std::atomic<bool> messageSince_{true};
  bool asleep_ = false;  // audio thread only
  int quietFrames_ = 0;  // audio thread only
  std::vector<float> scratchLeft_, scratchRight_;
  int fontId_ = -1;
  std::jthread loader_;
};

// FluidSynth reports every missing driver and font on stderr; the program tells the user itself.
void SilenceFluidSynthLog();

}  // namespace quellwyn::audio
