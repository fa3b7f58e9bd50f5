// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/millisecond_ticker.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

namespace quellwyn::recording {
namespace {

// Pins down how elapsed clock time becomes tick signals. The clock counts nanoseconds and moves
// only through advance(); most tests then call catchUp() or pause() directly, so their results do
// not depend on real time. Each tick first raises ticks_ and then runs onTick_, which lets a test
// stop, restart or re-enter the ticker in the middle of a burst. The last test leaves delivery to
// the event loop instead.
constexpr qint64 kMs = 1'000'000;

// A ticker on a clock the test moves by hand, counting the ticks it delivers.
class TickerTest : public ::testing::Test {
 protected:
  TickerTest() : ticker_([this] { return now_; }) {
    QObject::connect(&ticker_, &MillisecondTicker::ticked, [this] {
      ++ticks_;
      if (onTick_) onTick_();
    });
  }
  void advance(qint64 ns) { now_ += ns; }

  qint64 now_ = 5'000 * kMs;  // any origin
  int ticks_ = 0;
  std::function<void()> onTick_;
  // Declared last so that the clock, the counter and the callback its lambdas use exist before it
  // and are destroyed after it.
  MillisecondTicker ticker_;
};

TEST_F(TickerTest, LateHandlerCatchesUpOneTickPerElapsedMillisecond) {
  ticker_.start();
  advance(7 * kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 7);
  advance(kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 8);
  ticker_.catchUp();  // no time passed: nothing more
  EXPECT_EQ(ticks_, 8);
  // 20.5 ms adds 20 whole ticks to the 8 so far; the half millisecond yields none.
  advance(20 * kMs + kMs / 2);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 28);
}

TEST_F(TickerTest, EachTickOfABurstKnowsWhenItFellDue) {
  std::vector<qint64> due;
  // The due time is read inside the handler, since it belongs to the tick being delivered. The
  // clock already stands at 3.33 ms for all three ticks, yet they report 1, 2 and 3 ms after the
  // start.
  onTick_ = [this, &due] { due.push_back(ticker_.tickDueTime()); };
  const qint64 origin = now_;
  ticker_.start();
  advance(3 * kMs + kMs / 3);
  ticker_.catchUp();
  EXPECT_EQ(due, (std::vector<qint64>{origin + kMs, origin + 2 * kMs, origin + 3 * kMs}));
}

TEST_F(TickerTest, APartialMillisecondIsNotATick) {
  ticker_.start();
  advance(kMs - 1);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 0);
  // The earlier catch-up must not discard the unfinished millisecond, or this last nanosecond
  // could not complete it.
  advance(1);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 1);
}

TEST_F(TickerTest, StopDropsTicksNotYetDelivered) {
  ticker_.start();
  EXPECT_TRUE(ticker_.isActive());
  advance(4 * kMs);
  ticker_.stop();
  EXPECT_FALSE(ticker_.isActive());
  advance(4 * kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 0);
}

TEST_F(TickerTest, StartRestartsThePeriod) {
  ticker_.start();
  advance(2 * kMs + kMs / 2);
  ticker_.catchUp();
  ASSERT_EQ(ticks_, 2);
  ticker_.start();  // 2.5 ms in: the half millisecond already counted towards tick 3 is gone
  advance(kMs - 1);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 2);
  advance(1);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 3);
}

// Pausing counts the elapsed time to the nearest millisecond.
TEST_F(TickerTest, PauseDeliversTheDueTicksAndAnAtLeastHalfDoneOneThenStops) {
  const struct {
    qint64 elapsed;
    int ticks;
  } cases[] = {{0, 0},
               {kMs / 2 - 1, 0},
               {kMs / 2, 1},
               {kMs, 1},
               {7 * kMs + kMs / 3, 7},
               {7 * kMs + kMs / 2, 8},
               {30000 * kMs + 2 * kMs / 3, 30001}};
  for (const auto& c : cases) {
    // The cases share one fixture, so the count is cleared here and start() opens a fresh period.
    ticks_ = 0;
    ticker_.start();
    advance(c.elapsed);
    ticker_.pause();
    EXPECT_EQ(ticks_, c.ticks) << c.elapsed;
    EXPECT_FALSE(ticker_.isActive());
    advance(5 * kMs);
    ticker_.catchUp();
    EXPECT_EQ(ticks_, c.ticks) << c.elapsed;
  }
}

TEST_F(TickerTest, PauseRespectsAHandlerThatStopsAndDoesNothingWhenStopped) {
  onTick_ = [this] {
    if (ticks_ == 2) ticker_.stop();
  };
  ticker_.start();
  // Without the handler, 5.5 ms would round to 6 ticks. The stop at tick 2 also cancels the
  // rounded one.
  advance(5 * kMs + kMs / 2);
  ticker_.pause();
  EXPECT_EQ(ticks_, 2);
  ticker_.pause();
  EXPECT_EQ(ticks_, 2);
  EXPECT_FALSE(ticker_.isActive());
}

TEST_F(TickerTest, HandlerThatStopsEndsTheBurst) {
  onTick_ = [this] {
    if (ticks_ == 3) ticker_.stop();
  };
  ticker_.start();
  advance(10 * kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 3);
  EXPECT_FALSE(ticker_.isActive());
}

TEST_F(TickerTest, HandlerThatRestartsBeginsANewPeriod) {
  onTick_ = [this] {
    // Restarting at tick 3 moves the origin to the current clock, 10 ms, so the 7 ticks still due
    // are dropped. Two more milliseconds then bring the count to 5.
    if (ticks_ == 3) ticker_.start();
  };
  ticker_.start();
  advance(10 * kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 3);
  advance(2 * kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 5);
}

TEST_F(TickerTest, ReentrantCatchUpDeliversEachTickOnce) {
  // A handler that runs a nested event loop can call back into the ticker.
  bool nested = false;
  onTick_ = [this, &nested] {
    if (ticks_ == 2 && !nested) {
      nested = true;
      // The clock goes from 5 to 8 ms while the outer burst is still running. The total must be 8,
      // however the ticks are shared between the two calls; a higher count means some were
      // delivered twice.
      advance(3 * kMs);
      ticker_.catchUp();
    }
  };
  ticker_.start();
  advance(5 * kMs);
  ticker_.catchUp();
  EXPECT_EQ(ticks_, 8);
}

// The ticker's own precise timer drives the catch-up from the event loop.
TEST_F(TickerTest, ItsTimerDeliversTheTicksFromTheEventLoop) {
  ticker_.start();
  advance(5 * kMs);
  EXPECT_TRUE(QTest::qWaitFor([this] { return ticks_ == 5; }, 2000));
  // The test clock stands still while real time passes, so further timer events must add no ticks.
  QTest::qWait(20);
  EXPECT_EQ(ticks_, 5);
  ticker_.stop();
  advance(5 * kMs);
  QTest::qWait(20);
  EXPECT_EQ(ticks_, 5);
}

}  // namespace
}  // namespace quellwyn::recording
