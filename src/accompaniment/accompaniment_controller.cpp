// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/accompaniment_controller.h"

#include <utility>

namespace quellwyn::accompaniment {
namespace {

// Every step is 2 from even start values, so the limits are met exactly.
constexpr int kStep = 2;
constexpr int kMinTempo = 0;
constexpr int kMaxTempo = 1000;
constexpr int kMinVolumeLevel = 0;
constexpr int kMaxVolumeLevel = 100;

// The data folder may come with or without its final separator; empty is the current folder.
QString DataFilePath(const QString& folder, const QString& name) {
  if (folder.isEmpty() || folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

}  // namespace

void AccompanimentController::SetUp(const QString& dataFolder,
                                    std::shared_ptr<MusicEngine> preparedEngine,
                                    audio::AudioMixer* mixer) {
  // A second SetUp keeps the engine already held and ignores `preparedEngine`, while the
  // performance, loader, style and segment are made anew on it.
  if (!engine_) {
    engine_ = preparedEngine ? std::move(preparedEngine) : std::make_shared<MusicEngine>();
  }
  performance_ = engine_->DirectMusicPerformanceCreate(mixer);
  loader_ = engine_->DirectMusicLoaderCreate();
  performance_->Init();
  performance_->SetPort();
  style_ = loader_->LoadStyle(DataFilePath(dataFolder, QStringLiteral("Dsty.X")));
  rhythmSegment_ = loader_->LoadSegment(DataFilePath(dataFolder, QStringLiteral("Dsgt.X")));
}

void AccompanimentController::Release() {
  // Null until SetUp has run. Dropping `band_` below makes BandName() empty again.
  if (!performance_) return;
  band_.reset();
  performance_->CloseDown();
}

QStringList AccompanimentController::BandNames() const {
  // The style hands its bands out from the last index to the first.
  QStringList names;
  const int count = style_->GetBandCount();
  // With three bands this asks for 2, 1, 0, which turns the style's order back into the file's.
  for (int k = 0; k < count; ++k) names.append(style_->GetBandName(count - 1 - k));
  return names;
}

void AccompanimentController::ApplyBand(const QString& name) {
  band_ = style_->GetBand(name.isEmpty() ? QStringLiteral("Standard") : name);
  performance_->PlaySegment(band_->CreateSegment(), 0);
}

void AccompanimentController::ChooseStyle(int index) {
  // Index 0 gives level 1, index 1 gives 9 and index 2 gives 17.
  performance_->SetMasterGrooveLevel(index * 8 + 1);
}

void AccompanimentController::Start(const QString& band) {
  performance_->PlaySegment(rhythmSegment_, 0);
  started_ = true;
  // The segment brings its own "Standard"; the band chosen takes over again.
  ApplyBand(band);
}

void AccompanimentController::Stop() {
  performance_->Stop(rhythmSegment_, 0);
  started_ = false;
  // Going through the Send functions resets the stored values and the performance together.
  SendVolume(kStartVolumeLevel);
  SendTempo(kStartTempo);
}

void AccompanimentController::SlowDown() {
  // Asking for a whole step of room keeps the tempo from going below 0: 2 goes to 0, and at 0
  // nothing happens.
  if (tempoBpm_ >= kMinTempo + kStep) SendTempo(tempoBpm_ - kStep);
}

void AccompanimentController::SpeedUp() {
  // Less-than is enough only while the tempo stays even: 998 goes to 1000 and stops there, but 999
  // would go to 1001.
  if (tempoBpm_ < kMaxTempo) SendTempo(tempoBpm_ + kStep);
}

void AccompanimentController::Quieter() {
  if (volumeLevel_ >= kMinVolumeLevel + kStep) SendVolume(volumeLevel_ - kStep);
}

void AccompanimentController::Louder() {
  if (volumeLevel_ < kMaxVolumeLevel) SendVolume(volumeLevel_ + kStep);
}

QString AccompanimentController::BandName() const {
  return band_ ? band_->Name() : QString();
}

void AccompanimentController::SendTempo(int tempo) {
  tempoBpm_ = tempo;
  // The change is stamped with the music time read here, so it counts from now.
  const MusicTime now = performance_->GetMusicTime();
  performance_->SendTempoPMSG(now, double(tempo));
}

void AccompanimentController::SendVolume(int level) {
  // The unconverted level is what is kept, so Quieter and Louder step evenly on the 0 to 100
  // scale.
  volumeLevel_ = level;
  performance_->SetMasterVolume(MasterVolumeForLevel(level));
}

}  // namespace quellwyn::accompaniment
