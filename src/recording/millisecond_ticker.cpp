#include "recording/millisecond_ticker.h"

#include <chrono>

namespace quellwyn::recording {

namespace {

qint64 SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

MillisecondTicker::MillisecondTicker(QObject* parent)
    : MillisecondTicker(&SteadyNanoseconds, parent) {}

MillisecondTicker::MillisecondTicker(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(1);
  connect(&timer_, &QTimer::timeout, this, &MillisecondTicker::catchUp);
}

void MillisecondTicker::start() {
  ++run_;
  active_ = true;
  origin_ = clock_();
  delivered_ = 0;
  timer_.start();
}

void MillisecondTicker::stop() {
  ++run_;
  active_ = false;
  timer_.stop();
}

void MillisecondTicker::catchUp() {
  if (active_) deliverUntil((clock_() - origin_) / kNanosecondsPerTick);
}

void MillisecondTicker::pause() {
  if (active_) deliverUntil((clock_() - origin_ + kNanosecondsPerTick / 2) / kNanosecondsPerTick);
  stop();
}

void MillisecondTicker::deliverUntil(qint64 due) {
  const quint64 run = run_;
  // Re-read run_ each time: a handler may stop or restart the ticker, and a handler that runs a
  // nested event loop may re-enter here; delivered_ is counted before each signal so no tick is
  // delivered twice.
  while (run_ == run && delivered_ < due) {
    ++delivered_;
    emit ticked();
  }
}

}  // namespace quellwyn::recording
