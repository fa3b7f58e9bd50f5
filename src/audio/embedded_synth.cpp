// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/embedded_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>

#include "audio/background_loading.h"
#include "base/midi_messages.h"
#include "log/log.h"

namespace quellwyn::audio {
namespace {

// A voice's tail and the reverb after it count as sound down to about -100 dBFS; after half a
// second below that, nothing of the note is left to hear.
constexpr float kInaudible = 1e-5f;
constexpr int kQuietFramesBeforeSleep = AudioMixer::kSampleRate / 2;
constexpr int kScratchFrames = 1024;
// FluidSynth renders in blocks of this many frames and starts an event at a block's start.
constexpr int kSynthBlock = 64;
// The keys' sixteen channels and the schedule's sixteen.
constexpr int kChannels = 32;

fluid_synth_t* Synth(void* p) {
  return static_cast<fluid_synth_t*>(p);
}

void Ignore(int, const char*, void*) {}

// One channel message, as FluidSynth's calls take it; a note-on of velocity 0 lets the key go.
void Play(fluid_synth_t* s, std::uint32_t message, int channelOffset) noexcept {
  const int status = static_cast<int>(message & 0xF0);
  const int channel = static_cast<int>(message & 0x0F) + channelOffset;
  const int data1 = static_cast<int>((message >> 8) & 0x7F);
  const int data2 = static_cast<int>((message >> 16) & 0x7F);
  switch (status) {
    case midi::status::kNoteOff:
      fluid_synth_noteoff(s, channel, data1);
      break;
    case midi::status::kNoteOn:
      if (data2 == 0) {
        fluid_synth_noteoff(s, channel, data1);
      } else {
        fluid_synth_noteon(s, channel, data1, data2);
      }
      break;
    case midi::status::kKeyPressure:
      fluid_synth_key_pressure(s, channel, data1, data2);
      break;
    case midi::status::kControlChange:
      fluid_synth_cc(s, channel, data1, data2);
      break;
    case midi::status::kChannelPressure:
      fluid_synth_channel_pressure(s, channel, data1);
      break;
    case midi::status::kPitchBend:
      fluid_synth_pitch_bend(s, channel, data1 | data2 << 7);
      break;
    default:
      break;  // system messages mean nothing to this synth
  }
}

// A schedule's messages go straight into the synth, on its own channels.
class ScheduleSink final : public NoteSchedule::Sink {
 public:
  explicit ScheduleSink(fluid_synth_t* synth) : synth_(synth) {}
  void Play(std::uint32_t message) noexcept override {
    quellwyn::audio::Play(synth_, message, EmbeddedSynth::kScheduleChannels);
  }

 private:
  fluid_synth_t* synth_;
};

}  // namespace

void SilenceFluidSynthLog() {
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO})
    fluid_set_log_function(level, Ignore, nullptr);
}

EmbeddedSynth::EmbeddedSynth(const std::string& soundFontPath, Pace pace, Clock clock)
    : pace_(pace), clock_(clock), scratchLeft_(kScratchFrames), scratchRight_(kScratchFrames) {
  // Even the synth is made on the loading thread: creating one costs the start a few ms.
  loader_ = std::jthread([this, soundFontPath](std::stop_token stop) {
    if (!WaitUntilBackgroundLoadingMayStart(stop)) return;
    auto* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", AudioMixer::kSampleRate);
    fluid_settings_setnum(settings, "synth.gain", 0.6);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.midi-channels", kChannels);
    // Loads only the samples of the presets in use: about 40 ms and 44 MB instead of seconds.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    settings_ = settings;
    fluid_synth_t* synth = new_fluid_synth(settings);
    // Before the font is loaded, which gives each channel its preset by its type.
    if (synth != nullptr)
      fluid_synth_set_channel_type(synth, kScheduleChannels + midi::kDrumChannel,
                                   CHANNEL_TYPE_DRUM);
    synth_.store(synth, std::memory_order_release);
    if (synth != nullptr && !soundFontPath.empty()) {
      const int id = fluid_synth_sfload(synth, soundFontPath.c_str(), 1);
      fontId_ = id == FLUID_FAILED ? -1 : id;
    }
    ReturnFreedLoadingMemory();
    loadedNs_ = clock_();
  });
}

void EmbeddedSynth::finishLoading() {
  if (!loader_.joinable()) return;
  LetBackgroundLoadingGoNow();
  loader_.join();
}

bool EmbeddedSynth::hasSoundFont() {
  finishLoading();
  return fontId_ >= 0;
}

EmbeddedSynth::~EmbeddedSynth() {
  loader_.request_stop();  // a loading still held back is not waited for
  if (loader_.joinable()) loader_.join();
  delete_fluid_synth(Synth(synth_.load()));
  delete_fluid_settings(static_cast<fluid_settings_t*>(settings_));
}

void EmbeddedSynth::send(std::uint32_t message) {
  finishLoading();
  send(message, clock_());
}

void EmbeddedSynth::send(std::uint32_t message, std::int64_t playedNs) {
  finishLoading();
  playedNs = std::max(playedNs, loadedNs_);
  const int status = static_cast<int>(message & 0xF0);
  fluid_synth_t* s = Synth(synth_.load());
  if (status == midi::status::kProgramChange) {
    fluid_synth_program_change(s, static_cast<int>(message & 0x0F),
                               static_cast<int>((message >> 8) & 0x7F));
    return;
  }
  const bool noteOn = status == midi::status::kNoteOn && ((message >> 16) & 0x7F) != 0;
  if (noteOn && !streamRuns_.load()) {
    droppedNotes_.fetch_add(1);
    return;
  }
  push({message, playedNs});
}

void EmbeddedSynth::allSoundsOff() {
  finishLoading();
  constexpr int kAllSoundOff = 120;
  for (int channel = 0; channel < 16; ++channel)
    push({midi::ControlChangeMessage(kAllSoundOff, 0, channel), clock_()});
}

void EmbeddedSynth::push(const TimedMessage& message) {
  std::lock_guard lock(sendMutex_);
  if (!messages_.Push(message)) overflowed_.store(true);
  messageSince_.store(true);
  reportLateNotes();
}

void EmbeddedSynth::reportLateNotes() {
  const int late = lateNotes_.load();
  if (late == lateNotesReported_) return;
  log::Line("audio", "%d notes came %.2f s late and were not played (the stream was held up)",
            late - lateNotesReported_, static_cast<double>(latestLateNs_.load()) / 1e9);
  lateNotesReported_ = late;
}

void EmbeddedSynth::SetSchedule(NoteSchedule* schedule) {
  schedule_.store(schedule, std::memory_order_release);
  messageSince_.store(true);  // wakes a sleeping synth
}

void EmbeddedSynth::SetScheduleProgram(int channel, int program) {
  finishLoading();
  if (fluid_synth_t* s = Synth(synth_.load()))
    fluid_synth_program_change(s, kScheduleChannels + (channel & 0x0F), program & 0x7F);
}

bool EmbeddedSynth::keepsStreamRunning() const noexcept {
  const NoteSchedule* schedule = schedule_.load(std::memory_order_acquire);
  return schedule != nullptr && schedule->Active();
}

void EmbeddedSynth::playSentMessages(void* synth) noexcept {
  fluid_synth_t* s = Synth(synth);
  const std::int64_t now = pace_ == Pace::kRealTime ? clock_() : 0;
  TimedMessage sent{};
  while (messages_.Pop(sent)) {
    const bool noteOn = static_cast<int>(sent.message & 0xF0) == midi::status::kNoteOn &&
                        ((sent.message >> 16) & 0x7F) != 0;
    if (noteOn && pace_ == Pace::kRealTime && now - sent.playedNs > kLateNs) {
      latestLateNs_.store(now - sent.playedNs);
      lateNotes_.fetch_add(1);
      continue;
    }
    Play(s, sent.message, 0);
  }
  // A lost message may have been a note-off: better to stop every key than to leave one on.
  if (overflowed_.exchange(false)) {
    for (int channel = 0; channel < 16; ++channel) fluid_synth_all_notes_off(s, channel);
  }
}

void EmbeddedSynth::streamRunning(bool running) noexcept {
  streamRuns_.store(running);
  if (running) return;
  // Not waiting for a font still loading: a synth not made yet has nothing to silence.
  if (fluid_synth_t* synth = Synth(synth_.load(std::memory_order_acquire))) {
    messageSince_.store(true);
    for (int channel = 0; channel < kChannels; ++channel)
      fluid_synth_all_sounds_off(synth, channel);
  }
}

void EmbeddedSynth::render(float* left, float* right, int frames) noexcept {
  fluid_synth_t* synth = Synth(synth_.load(std::memory_order_acquire));
  if (synth == nullptr) return;  // not made yet: nothing to add to the stream's sum
  NoteSchedule* schedule = schedule_.load(std::memory_order_acquire);
  if (schedule != nullptr && !schedule->Active()) schedule = nullptr;
  if (messageSince_.exchange(false) || schedule != nullptr) {
    playSentMessages(synth);
    asleep_ = false;
    quietFrames_ = 0;
  }
  if (asleep_) {
    renderedFrames_ += frames;
    return;
  }
  const float peak = renderFrames(synth, schedule, left, right, frames);
  quietFrames_ = peak < kInaudible && schedule == nullptr ? quietFrames_ + frames : 0;
  asleep_ = quietFrames_ >= kQuietFramesBeforeSleep;
}

float EmbeddedSynth::renderFrames(void* synthPointer, NoteSchedule* schedule, float* left,
                                  float* right, int frames) noexcept {
  fluid_synth_t* synth = Synth(synthPointer);
  ScheduleSink sink(synth);
  // A real stream's block is heard at about the time it is rendered; an offline one counts its
  // time from the frames alone, so a test's clock is exact.
  const std::int64_t startNs = pace_ == Pace::kRealTime ? clock_() : 0;
  float peak = 0.0f;
  for (int done = 0; done < frames;) {
    int n = std::min(kScratchFrames, frames - done);
    if (schedule != nullptr) {
      // FluidSynth renders a whole block when it starts one and takes events at its start
      // only: the schedule advances by whole blocks, as each starts, and a period that ends
      // inside one leaves the rest of it for the next.
      if (synthBlockFrames_ == 0) {
        const std::int64_t blockNs =
            pace_ == Pace::kRealTime
                ? startNs + done * 1'000'000'000LL / AudioMixer::kSampleRate
                : renderedFrames_ * 1'000'000'000LL / AudioMixer::kSampleRate;
        schedule->Advance(kSynthBlock, blockNs, sink);
      }
      n = std::min(n, kSynthBlock - synthBlockFrames_);
    }
    float* l = scratchLeft_.data();
    float* r = scratchRight_.data();
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    // No effect buffers of our own: reverb and chorus mix straight into the dry pair.
    float* fx[4] = {l, r, l, r};
    float* out[2] = {l, r};
    fluid_synth_process(synth, n, 4, fx, 2, out);
    for (int i = 0; i < n; ++i) {
      left[done + i] += l[i];
      right[done + i] += r[i];
      peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
    synthBlockFrames_ = (synthBlockFrames_ + n) % kSynthBlock;
    renderedFrames_ += n;
    done += n;
  }
  return peak;
}

}  // namespace quellwyn::audio
