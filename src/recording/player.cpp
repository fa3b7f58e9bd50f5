// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/player.h"

#include "recording/performance_text.h"
#include "recording/play_step.h"
#include "recording/recording_file.h"

namespace quellwyn::recording {

Player::Player(PlayerHandler& handler, MillisecondTicker::Clock clock, QObject* parent)
    : QObject(parent),
      handler_(handler),
      ticker_(clock ? new MillisecondTicker(std::move(clock), this) : new MillisecondTicker(this)) {
  connect(ticker_, &MillisecondTicker::ticked, this, &Player::tick);
}

bool Player::playFile(const QString& recordingFile) {
  const std::optional<QString> take = LoadTake(recordingFile);
  if (!take) {
    stop();
    return false;
  }
  play(*take);
  return true;
}

void Player::play(const QString& performanceText) {
  entries_ = SplitPerformance(performanceText);
  position_ = 0;
  elapsedMs_ = 0;
  state_ = State::kPlaying;
  ticker_->start();
}

void Player::stop() {
  state_ = State::kIdle;
  ticker_->stop();
  entries_.clear();
  position_ = 0;
  elapsedMs_ = 0;
}

void Player::tick() {
  elapsedMs_ += 1;
  const PlayStep step = PlayStepAt(entries_, position_, elapsedMs_);
  switch (step.kind) {
    case PlayStep::Kind::kWait:
      return;
    case PlayStep::Kind::kEnd:
      stop();
      handler_.PlayerFinished();
      return;
    case PlayStep::Kind::kDue:
      position_ += 2;
      elapsedMs_ = 0;
      handler_.PlayerNoteDue(step.note, step.noteText);
      return;
  }
}

}  // namespace quellwyn::recording
