// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drum accompaniment as the piano's buttons and lists drive it: the engine's objects, the
// transport's tempo and volume, and the order in which the engine is called. The window keeps the
// captions; this keeps the music. All of it runs on the interface thread.

#include <QString>
#include <QStringList>
#include <memory>

#include "accompaniment/music_engine.h"

namespace quellwyn::accompaniment {

class AccompanimentController {
 public:
  static constexpr int kStartTempo = 120;
  static constexpr int kStartVolumeLevel = 50;

  // Creates the performance (on `preparedEngine` when start-up made one early, which may already
  // be loading its synth), attaches it to `mixer` (null: silent) and loads "Dsty.X" and "Dsgt.X"
  // from `dataFolder` (empty: the current folder). Throws MusicEngineError for a missing or
  // damaged file. No band is applied yet.
  void SetUp(const QString& dataFolder, std::shared_ptr<MusicEngine> preparedEngine,
             audio::AudioMixer* mixer);
  // Closes the engine down, which leaves the stream. Nothing to do before SetUp.
  void Release();

  // The style's bands in the order of its file.
  QStringList BandNames() const;
  // Puts the band of `name` in place of the one applied last; empty is "Standard".
  void ApplyBand(const QString& name);
  // Entry `index` of the style list plays the pattern of groove level index × 8 + 1.
  void ChooseStyle(int index);

  // Starts the rhythm from its first bar, then applies `band` again over the kit the rhythm
  // segment brings with it.
  void Start(const QString& band);
  // Stops the rhythm and puts the volume and the tempo back to their start values.
  void Stop();

  // Steps of 2: the tempo from 0 to 1000 beats per minute, the volume level from 0 to 100.
  void SlowDown();
  void SpeedUp();
  void Quieter();
  void Louder();

  int TempoBpm() const { return tempoBpm_; }
  int VolumeLevel() const { return volumeLevel_; }
  // The band applied last; empty before the first and after Release.
  QString BandName() const;
  // True from Start to the next Stop.
  bool Started() const { return started_; }

 private:
  void SendTempo(int tempo);
  void SendVolume(int level);

  std::shared_ptr<MusicEngine> engine_;
  std::unique_ptr<Performance> performance_;
  std::unique_ptr<Loader> loader_;
  std::shared_ptr<Style> style_;
  std::shared_ptr<Band> band_;
  std::shared_ptr<Segment> rhythmSegment_;

  int tempoBpm_ = kStartTempo;
  int volumeLevel_ = kStartVolumeLevel;
  bool started_ = false;
};

}  // namespace quellwyn::accompaniment
