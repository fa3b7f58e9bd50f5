// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/performance.h"

#include <algorithm>
#include <chrono>

#include "accompaniment/engine_core.h"
#include "accompaniment/music_error.h"
#include "audio/background_loading.h"

namespace quellwyn::accompaniment {
namespace {

// The GS kits the band table uses; all are loaded at Init so a band change never loads samples.
const std::vector<int> kKitPrograms = {0, 8, 16, 24, 32, 48, 56};

}  // namespace

std::unique_ptr<DrumSynth> LoadDrumSynth(const SoundFontSet& fonts) {
  return std::make_unique<DrumSynth>(fonts, kKitPrograms, Performance::kSampleRate);
}

Performance::Performance(audio::AudioMixer* mixer, SoundFontSet fonts)
    : mixer_(mixer), fonts_(std::move(fonts)) {}

Performance::Performance(audio::AudioMixer* mixer, SoundFontSet fonts,
                         std::future<std::unique_ptr<DrumSynth>> synth)
    : mixer_(mixer), fonts_(std::move(fonts)), loading_(std::move(synth)) {}

Performance::~Performance() {
  if (!closed_) CloseDown();
}

void Performance::RequireOpen(const char* operation) const {
  if (closed_) throw MusicEngineError(std::string("音乐引擎已关闭，不能再调用 ") + operation);
  if (!initialised_)
    throw MusicEngineError(std::string("音乐引擎尚未初始化，不能调用 ") + operation);
}

void Performance::RequireSynth(const char* operation) const {
  RequireOpen(operation);
  if (!core_)
    throw MusicEngineError(std::string("音乐引擎的合成器还在载入，先调用 WaitForSynth 再调用 ") +
                           operation);
}

void Performance::Init() {
  if (closed_) throw MusicEngineError("音乐引擎已关闭，不能再初始化");
  if (initialised_) throw MusicEngineError("音乐引擎已经初始化过了");
  initialised_ = true;
  // A synth still loading on another thread is taken when first needed, so that the program's
  // start does not wait for it; without one, it is loaded here and now.
  if (!loading_.valid()) Core();
}

EngineCore& Performance::Core() {
  if (core_) return *core_;
  if (loading_.valid()) audio::LetBackgroundLoadingGoNow();  // the synth is needed now
  synth_ = loading_.valid() ? loading_.get() : LoadDrumSynth(fonts_);
  core_ = std::make_unique<EngineCore>(*synth_, kSampleRate, 120.0);
  if (pendingBand_) {
    EngineCommand command;
    command.type = EngineCommand::Type::ApplyKit;
    command.kit = synth_->KitFor(pendingBand_->first, pendingBand_->second);
    core_->Post(command);
    pendingBand_.reset();
  }
  if (portWanted_ && mixer_ != nullptr) attached_ = mixer_->attach(this);
  return *core_;
}

void Performance::WaitForSynth() {
  RequireOpen("WaitForSynth");
  Core();
}

bool Performance::SynthReady() const {
  using namespace std::chrono_literals;
  return core_ || !loading_.valid() || loading_.wait_for(0s) == std::future_status::ready;
}

void Performance::SetPort() {
  RequireOpen("SetPort");
  portWanted_ = true;
  if (core_ && mixer_ != nullptr && !attached_) attached_ = mixer_->attach(this);
}

void Performance::Retain(std::shared_ptr<const void> data) {
  if (std::find(retained_.begin(), retained_.end(), data) == retained_.end()) {
    retained_.push_back(std::move(data));
  }
}

void Performance::Post(const EngineCommand& command) {
  // Without an audio thread nothing drains the queue; a full queue then only loses commands to
  // an engine that is silent anyway.
  if (!Core().Post(command)) ++droppedCommands_;
  if (attached_) mixer_->wake();
}

void Performance::PlaySegment(const std::shared_ptr<Segment>& segment, MusicTime time) {
  RequireOpen("PlaySegment");
  if (!segment) throw MusicEngineError("PlaySegment 没有收到分段");
  const BandData* band = segment->BandToApply();
  if (segment->GetKind() == Segment::Kind::Band && !SynthReady()) {
    // Nothing can sound before the synth is there: the band is applied the moment it is.
    if (band != nullptr) pendingBand_.emplace(band->bank, band->program);
    return;
  }
  EngineCommand command;
  Core();  // the synth is ready: take it over, so its kits can be looked up
  if (band != nullptr) command.kit = KitFor(band->bank, band->program);
  if (segment->GetKind() == Segment::Kind::Band) {
    command.type = EngineCommand::Type::ApplyKit;
  } else {
    // A stream that could not open at start (no sound server yet) is tried again at each start.
    // Before the core is built, building it attaches.
    if (core_ && portWanted_ && mixer_ != nullptr && !attached_) attached_ = mixer_->attach(this);
    Retain(segment->Data());
    Retain(segment->StyleOf());
    command.type = EngineCommand::Type::PlayPrimary;
    command.segment = segment->Data().get();
    command.style = segment->StyleOf().get();
    command.tick = double(std::max<MusicTime>(time, 0));
  }
  Post(command);
}

void Performance::Stop(const std::shared_ptr<Segment>& segment, MusicTime time) {
  RequireOpen("Stop");
  EngineCommand command;
  command.tick = double(std::max<MusicTime>(time, 0));
  if (!segment) {
    command.type = EngineCommand::Type::StopAll;
  } else if (segment->GetKind() == Segment::Kind::Rhythm) {
    command.type = EngineCommand::Type::StopPrimary;
    command.segment = segment->Data().get();
  } else {
    return;  // a band segment has nothing left to stop once applied
  }
  Post(command);
}

MusicTime Performance::GetMusicTime() const {
  RequireOpen("GetMusicTime");
  return core_ ? core_->MusicTime() : 0;  // the clock runs only once the synth plays
}

void Performance::SendTempoPMSG(MusicTime time, double tempo) {
  RequireOpen("SendTempoPMSG");
  EngineCommand command;
  command.type = EngineCommand::Type::Tempo;
  command.tick = double(time);
  command.value = tempo;
  Post(command);
}

void Performance::SetMasterGrooveLevel(int level) {
  RequireOpen("SetMasterGrooveLevel");
  EngineCommand command;
  command.type = EngineCommand::Type::MasterGroove;
  command.value = std::clamp(level, -100, 100);
  Post(command);
}

void Performance::SetMasterVolume(int hundredthsDb) {
  RequireOpen("SetMasterVolume");
  Core().SetVolume(hundredthsDb);
}

void Performance::CloseDown() {
  if (closed_) return;
  if (attached_) mixer_->detach(this);  // returns once the audio thread has let go
  attached_ = false;
  closed_ = true;
  core_.reset();
  synth_.reset();
  retained_.clear();
}

void Performance::render(float* left, float* right, int frames) noexcept {
  if (core_) core_->Render(left, right, frames);
}

bool Performance::keepsStreamRunning() const noexcept {
  return core_ && core_->Playing();
}

Kit Performance::PlayingKit() const {
  RequireSynth("PlayingKit");
  return core_->PlayingKit();
}

bool Performance::IsPlaying() const {
  return core_ && core_->Playing();
}

bool Performance::HasSound() const {
  return synth_ && synth_->HasSound();
}

Kit Performance::KitFor(int bank, int program) const {
  RequireSynth("KitFor");
  return synth_->KitFor(bank, program);
}

}  // namespace quellwyn::accompaniment
