// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>
#include <functional>

namespace quellwyn::recording {

// A 1 ms interval timer that counts real time. A plain 1 ms timer loses events whenever the event
// loop is late, so counting its events undercounts; this one delivers one tick per elapsed
// millisecond of the monotonic clock since it was started, catching up in a burst when late.
// The recorder and the player both count these ticks, so a recorded count and a played count
// measure the same time.
//
// The wake-ups come from a kernel interval timer (timerfd) started with the ticker, so they fall
// on its own millisecond grid and a tick is delivered within the event loop's wake-up latency of
// falling due. A 1 ms QTimer re-phases itself whenever it fires late and would then deliver
// each tick up to a whole millisecond after it fell due; it is kept only as the fallback.
class MillisecondTicker : public QObject {
  Q_OBJECT

 public:
  // Monotonic time in nanoseconds; any origin.
  using Clock = std::function<qint64()>;

  static constexpr qint64 kNanosecondsPerTick = 1'000'000;

  explicit MillisecondTicker(QObject* parent = nullptr);
  explicit MillisecondTicker(Clock clock, QObject* parent = nullptr);
  ~MillisecondTicker() override;

  // Enabling a timer restarts its period: the first tick comes 1 ms after start(), also when
  // the ticker was already running.
  void start();

  // Disabling drops the ticks not yet delivered.
  void stop();

  // Stops after delivering every tick due by now, the one in progress included once at least
  // half of its period has passed. For the recorder, paused by a key press: its count then
  // measures the gap to the nearest millisecond even when the event loop was late, where a
  // plain stop() would always round down (and so play every recorded gap 0.5 ms short on
  // average). A ticked() handler may stop the ticker on the way, as catchUp() allows.
  void pause();

  bool isActive() const { return active_; }

  // Inside a ticked() handler: the clock reading at which this tick fell due. During a catch-up
  // burst it lies in the past, which lets a caller place an event where it belonged in time.
  qint64 tickDueTime() const { return origin_ + delivered_ * kNanosecondsPerTick; }

  // Delivers every tick due by now, one ticked() each; the internal timer calls it every
  // millisecond. A ticked() handler may stop or restart the ticker: the burst then ends there.
  void catchUp();

 signals:
  void ticked();

 private:
  void deliverUntil(qint64 due);
  void armWakeups(bool on);
  void onWakeup();

  Clock clock_;
  int timerFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;  // child; only with the timerfd
  QTimer fallback_{this};
  bool active_ = false;
  qint64 origin_ = 0;     // clock reading at start()
  qint64 delivered_ = 0;  // ticks delivered since start()
  quint64 run_ = 0;       // bumped by every start() and stop()
};

}  // namespace quellwyn::recording
