// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/millisecond_ticker.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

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
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ >= 0) {
    notifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, &MillisecondTicker::onWakeup);
  } else {
    fallback_.setTimerType(Qt::PreciseTimer);
    fallback_.setInterval(1);
    connect(&fallback_, &QTimer::timeout, this, &MillisecondTicker::catchUp);
  }
}

MillisecondTicker::~MillisecondTicker() {
  delete notifier_;  // before its descriptor goes
  if (timerFd_ >= 0) ::close(timerFd_);
}

void MillisecondTicker::start() {
  ++run_;
  active_ = true;
  origin_ = clock_();
  delivered_ = 0;
  armWakeups(true);
}

void MillisecondTicker::stop() {
  ++run_;
  active_ = false;
  armWakeups(false);
}

void MillisecondTicker::armWakeups(bool on) {
  if (timerFd_ < 0) {
    if (on) {
      fallback_.start();
    } else {
      fallback_.stop();
    }
    return;
  }
  // Relative to now, just after the clock was read for the origin: the kernel then fires on
  // the ticker's grid, whatever clock was passed in.
  constexpr long kPeriod = static_cast<long>(kNanosecondsPerTick);
  itimerspec spec{};
  if (on) spec = {{0, kPeriod}, {0, kPeriod}};
  ::timerfd_settime(timerFd_, 0, &spec, nullptr);
  if (!on) {
    std::uint64_t expirations = 0;  // drop a wake-up already pending
    [[maybe_unused]] ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
  }
  notifier_->setEnabled(on);
}

void MillisecondTicker::onWakeup() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
  catchUp();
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
