// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/realtime_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace quellwyn::audio {
namespace {

// A thread that waits to be let go, so its scheduling can be changed and read from outside.
class WaitingThread {
 public:
  WaitingThread() {
    thread_ = std::thread([this] {
      tid_.set_value(gettid());
      while (!done_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    id_ = tid_.get_future().get();
  }
  ~WaitingThread() {
    done_ = true;
    thread_.join();
  }
  pid_t id() const { return id_; }

 private:
  std::promise<pid_t> tid_;
  std::atomic<bool> done_{false};
  std::thread thread_;
  pid_t id_ = 0;
};

TEST(RealtimePriority, TheThreadNamedGetsWhatIsReportedAndASecondAskKeepsIt) {
  WaitingThread audio;
  const RealtimePriority first = MakeRealtime(audio.id(), 10);
  sched_param param{};
  const int policy = sched_getscheduler(audio.id());
  ASSERT_EQ(sched_getparam(audio.id(), &param), 0);
  if (first.realtime) {
    EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, SCHED_FIFO) << first.how;
    EXPECT_EQ(param.sched_priority, first.priority);
    EXPECT_LE(first.priority, 10);
    const RealtimePriority second = MakeRealtime(audio.id(), 10);
    EXPECT_TRUE(second.realtime);
    EXPECT_EQ(second.how, "already") << "a real-time thread is left as it is";
    EXPECT_EQ(Describe(second), "real-time priority " + std::to_string(first.priority) +
                                    " (set by the sound library)");
  } else {
    // Refused everywhere: both refusals are said, never a silent normal priority.
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_NE(first.how.find("SCHED_FIFO refused"), std::string::npos) << first.how;
    EXPECT_NE(first.how.find("RealtimeKit: "), std::string::npos) << first.how;
    EXPECT_EQ(Describe(first).rfind("normal priority (", 0), 0u);
  }
  EXPECT_EQ(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER)
      << "only the thread named changes, not the caller";
}

// The limit RealtimeKit needs is reached by lowering alone: raising a hard limit is refused to
// a user, and then RealtimeKit would never be asked.
TEST(RealtimePriority, TheRtTimeLimitIsOnlyLowered) {
  constexpr unsigned long long kNone = RLIM_INFINITY;
  struct Case {
    const char* what;
    RtTimeLimit current;
    RtTimeLimit wanted;
  };
  for (const Case& c : {Case{"no limit", {kNone, kNone}, {200'000, 200'000}},
                        Case{"a lower hard limit is kept", {kNone, 50'000}, {200'000, 50'000}},
                        Case{"both lower", {10'000, 50'000}, {10'000, 50'000}},
                        Case{"a soft limit above", {kNone, 300'000}, {200'000, 200'000}}}) {
    const RtTimeLimit got = LimitForRealtimeKit(c.current, 200'000);
    EXPECT_EQ(got.soft, c.wanted.soft) << c.what;
    EXPECT_EQ(got.hard, c.wanted.hard) << c.what;
  }
}

}  // namespace
}  // namespace quellwyn::audio
