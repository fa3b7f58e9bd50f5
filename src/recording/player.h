// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "recording/millisecond_ticker.h"

namespace quellwyn::recording {

class PlayerHandler {
 public:
  // A note of the take falls due now; noteText is its entry as stored.
  virtual void PlayerNoteDue(int note, const QString& noteText) = 0;
  // The take is over (its end, or a damaged entry); the player is idle again.
  virtual void PlayerFinished() = 0;

 protected:
  ~PlayerHandler() = default;
};

// Plays a saved take back in real time: each note falls due the recorded number of
// milliseconds after the previous one.
class Player final : public QObject {
  Q_OBJECT
 public:
  enum class State { kIdle, kPlaying };

  Player(PlayerHandler& handler, MillisecondTicker::Clock clock, QObject* parent);

  State state() const { return state_; }
  bool isPlaying() const { return state_ == State::kPlaying; }

  // Plays the take saved in the recording file; false, and idle, when there is none to read.
  bool playFile(const QString& recordingFile);
  // Plays a performance text ("count-note-...-END").
  void play(const QString& performanceText);
  void stop();

 private:
  void tick();

  PlayerHandler& handler_;
  MillisecondTicker* ticker_;
  State state_ = State::kIdle;
  QStringList entries_;
  qsizetype position_ = 0;  // the count entry of the next note
  qint64 elapsedMs_ = 0;    // since playback began or its last note
};

}  // namespace quellwyn::recording
