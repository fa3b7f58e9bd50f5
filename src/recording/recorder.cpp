// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recorder.h"

#include "recording/performance_text.h"

namespace quellwyn::recording {

Recorder::Recorder(RecorderHandler& handler, MillisecondTicker::Clock clock, QObject* parent)
    : QObject(parent),
      handler_(handler),
      ticker_(clock ? new MillisecondTicker(std::move(clock), this) : new MillisecondTicker(this)) {
  connect(ticker_, &MillisecondTicker::ticked, this, &Recorder::tick);
}

void Recorder::start() {
  state_ = State::kRecording;
  take_.clear();
  elapsedMs_ = 0;
  ticker_->start();
}

void Recorder::holdClock() {
  if (isRecording()) ticker_->pause();
}

void Recorder::addNote(QStringView noteText) {
  if (!isRecording()) return;
  take_ += NoteRecord(elapsedMs_, noteText);
  elapsedMs_ = 0;
  ticker_->start();
}

void Recorder::stop() {
  state_ = State::kIdle;
  ticker_->stop();
  elapsedMs_ = 0;
}

QString Recorder::finish() {
  stop();
  take_ += kEndMarker;
  return take_;
}

void Recorder::tick() {
  elapsedMs_ += 1;
  // A long pause ends the take as the stop button would: what was played is kept.
  if (elapsedMs_ > kIdleLimitMs) handler_.RecorderIdleTooLong();
}

}  // namespace quellwyn::recording
