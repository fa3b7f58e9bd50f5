// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/audio_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quellwyn::audio {
namespace {

using namespace std::chrono_literals;

// A sound server the test switches on and off. Its backends render only when the test asks
// them to, so the mix is checked block by block without a clock.
struct FakeServer {
  std::atomic<bool> up{true};
  std::atomic<int> opens{0};
  std::atomic<int> resumes{0};
  std::atomic<int> probes{0};
  bool canPause = true;
  // How long an open takes: a server slow to answer.
  std::chrono::milliseconds openTakes{0};
  // A server that is down is there but does not answer (frozen), rather than missing.
  std::atomic<bool> frozenWhileDown{false};
  // A server that answers, but whose streams never play (a PipeWire without a sink).
  std::atomic<bool> plays{true};
  // Opening it may wait for another server without end (as ALSA's plugin of a frozen server).
  bool waitsForAServer = false;
  // While set, an open waits for release(), as in a frozen server with no time limit.
  bool openBlocks = false;
  std::atomic<int> dropouts{0};
  std::atomic<int> period{128};
  bool periodChanges = true;
  // While set, a backend's close() waits for release(): a server frozen under it.
  bool frozen = false;
  std::mutex mutex;
  std::condition_variable thawed;
  std::atomic<AudioClient*> client{nullptr};  // of the backend open now

  void release() {
    std::lock_guard lock(mutex);
    frozen = false;
    openBlocks = false;
    thawed.notify_all();
  }
};

class FakeBackend final : public AudioBackend {
 public:
  explicit FakeBackend(FakeServer& server) : server_(server) {}
  bool open(AudioClient& client) override {
    ++server_.opens;
    std::this_thread::sleep_for(server_.openTakes);
    {
      std::unique_lock lock(server_.mutex);
      server_.thawed.wait(lock, [&] { return !server_.openBlocks; });
    }
    if (!server_.up || !server_.plays) return false;
    server_.client = &client;
    return true;
  }
  void close() override {
    std::unique_lock lock(server_.mutex);
    server_.thawed.wait(lock, [&] { return !server_.frozen; });
    server_.client.store(nullptr);
  }
  bool probe() override {
    ++server_.probes;
    return server_.up;
  }
  bool timedOut() const override { return !server_.up && server_.frozenWhileDown; }
  bool canPause() const override { return server_.canPause; }
  bool mayWaitForASoundServer() const override { return server_.waitsForAServer; }
  bool wantsRealtime() const override { return false; }  // its "thread" is the test's
  void resume() override { ++server_.resumes; }
  int dropouts() const override { return server_.dropouts; }
  int periodFrames() const override { return server_.period; }
  bool setPeriodFrames(int frames) override {
    if (server_.periodChanges) server_.period = frames;
    return server_.periodChanges;
  }
  std::string name() const override { return "fake"; }
  std::string description() const override { return "fake, 64 frames, 1.3 ms"; }

 private:
  FakeServer& server_;
};

// Adds a constant to every frame; or keeps the stream running without a sound. Remembers
// what it was last told of the stream.
class ConstantSource final : public AudioSource {
 public:
  std::atomic<int> running{-1};  // -1 until told
  void streamRunning(bool r) noexcept override { running = r ? 1 : 0; }
  explicit ConstantSource(float level, bool keepsRunning = false)
      : level_(level), keepsRunning_(keepsRunning) {}
  void render(float* left, float* right, int frames) noexcept override {
    for (int i = 0; i < frames; ++i) {
      left[i] += level_;
      right[i] += level_;
    }
  }
  bool keepsStreamRunning() const noexcept override { return keepsRunning_; }

 private:
  float level_;
  bool keepsRunning_;
};

constexpr int kBlock = 64;

// Polls `condition` every millisecond for up to `limit`.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Declare sources before the rig: the stream's thread may tell them it runs again until the
// stream is destroyed, as the window's sources are detached before they go.
struct Rig {
  FakeServer server;
  AudioStream stream;
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

  explicit Rig(AudioStreamTiming timing = {.retryInterval = 20ms, .idleFramesBeforePause = 256})
      : stream({[this] { return std::make_unique<FakeBackend>(server); }}, timing) {}

  // One block through the open backend: whether it asked to pause, and the first frame.
  bool renderBlock() { return server.client.load()->render(left.data(), right.data(), kBlock); }

  template <class Condition>
  bool waitFor(Condition condition, std::chrono::milliseconds limit = 2000ms) {
    return WaitFor(condition, limit);
  }
};

TEST(AudioStream, AttachAddsEachSourceOnceWhateverTheOrder) {
  ConstantSource a(0.25f), b(0.5f);
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&a));
  ASSERT_TRUE(rig.stream.attach(&b));
  rig.stream.detach(&a);
  ASSERT_TRUE(rig.stream.attach(&b));  // b sits in the second slot; the first is free again
  ASSERT_TRUE(rig.stream.attach(&b));
  rig.renderBlock();
  EXPECT_FLOAT_EQ(rig.left[0], 0.5f) << "b plays once";
  ASSERT_TRUE(rig.stream.attach(&a));
  rig.renderBlock();
  EXPECT_FLOAT_EQ(rig.right[kBlock - 1], 0.75f);
  EXPECT_EQ(rig.server.opens, 1) << "one stream for every source";
}

TEST(AudioStream, AFailedOpenIsTriedAgainAtTheNextAttach) {
  ConstantSource a(0.25f);
  Rig rig;
  rig.server.up = false;
  EXPECT_FALSE(rig.stream.attach(&a));
  EXPECT_FALSE(rig.stream.isOpen());
  rig.server.up = true;
  EXPECT_TRUE(rig.stream.attach(&a)) << "a server started after the first try is used";
  EXPECT_EQ(rig.stream.driverName(), "fake");
  EXPECT_EQ(rig.stream.description(), "fake, 64 frames, 1.3 ms");
}

TEST(AudioStream, ALostServerIsOpenedAgainEveryIntervalUntilItReturns) {
  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 50ms, .idleFramesBeforePause = 256});
  ASSERT_TRUE(rig.stream.attach(&a));
  rig.server.up = false;
  rig.server.client.load()->lost("gone");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.stream.isOpen(); })) << "the dead stream is closed";

  const int opensBefore = rig.server.opens;
  std::this_thread::sleep_for(330ms);
  const int tries = rig.server.opens - opensBefore;
  EXPECT_GE(tries, 3) << "tried again about every 50 ms";
  EXPECT_LE(tries, 8) << "and not in a busy loop";

  rig.server.up = true;
  ASSERT_TRUE(rig.waitFor([&] { return rig.stream.isOpen(); }, 500ms))
      << "back by itself, with nothing for the user to do";
  rig.renderBlock();
  EXPECT_FLOAT_EQ(rig.left[0], 0.25f) << "the source attached before plays again";
}

TEST(AudioStream, ADeviceChosenAgainWhileTheServerIsAwayReportsTheFailure) {
  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 10s, .idleFramesBeforePause = 256});
  ASSERT_TRUE(rig.stream.attach(&a));
  rig.server.up = false;
  rig.server.client.load()->lost("gone");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.stream.isOpen(); }));
  rig.stream.detach(&a);
  EXPECT_FALSE(rig.stream.attach(&a)) << "no stream runs, so no success";
  rig.server.up = true;
  EXPECT_TRUE(rig.stream.attach(&a)) << "the choice opens it at once once the server is back";
}

TEST(AudioStream, PausesAfterSilenceAndResumesOnAWake) {
  ConstantSource quiet(0.0f);
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&quiet));
  int blocks = 0;
  while (!rig.renderBlock()) ASSERT_LT(++blocks, 100);
  EXPECT_EQ(blocks, 256 / kBlock - 1) << "pauses once the idle frames are reached";
  EXPECT_TRUE(rig.stream.isPaused());

  rig.stream.wake();
  EXPECT_EQ(rig.server.resumes, 1);
  EXPECT_FALSE(rig.stream.isPaused());
  EXPECT_FALSE(rig.renderBlock()) << "the wake starts a new count of silence";
  rig.stream.wake();
  EXPECT_EQ(rig.server.resumes, 1) << "a wake while running resumes nothing";
}

TEST(AudioStream, SoundOrARunningRhythmKeepsTheStreamGoing) {
  struct Case {
    const char* what;
    float level;
    bool keepsRunning;
    bool canPause;
  };
  const Case cases[] = {
      {"a note sounding", 0.01f, false, true},
      {"a rhythm between its hits", 0.0f, true, true},
      {"a backend that cannot pause", 0.0f, false, false},
  };
  for (const Case& c : cases) {
    ConstantSource source(c.level, c.keepsRunning);
    Rig rig;
    rig.server.canPause = c.canPause;
    ASSERT_TRUE(rig.stream.attach(&source));
    bool paused = false;
    for (int i = 0; i < 20; ++i) paused = paused || rig.renderBlock();
    EXPECT_FALSE(paused) << c.what;
    EXPECT_FALSE(rig.stream.isPaused()) << c.what;
  }
}

TEST(AudioStream, TheBlockThatPausesFadesTheTailOut) {
  ConstantSource whisper(0.001f);  // below what counts as sound
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&whisper));
  while (!rig.renderBlock()) {
  }
  EXPECT_FLOAT_EQ(rig.left[0], 0.001f * (1.0f - 1.0f / kBlock));
  EXPECT_FLOAT_EQ(rig.left[kBlock - 1], 0.0f) << "no step from the tail to silence";
}

TEST(AudioStream, CloseGivesUpOnABackendStuckInAFrozenServer) {
  ConstantSource a(0.25f);
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&a));
  rig.server.frozen = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.stream.close(100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  rig.server.release();  // the destructor's close waits for the one that gave up
}

TEST(AudioStream, CloseWithinTheLimitClosesTheBackend) {
  ConstantSource a(0.25f);
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&a));
  EXPECT_TRUE(rig.stream.close(1s));
  EXPECT_EQ(rig.server.client.load(), nullptr);
  EXPECT_FALSE(rig.stream.isOpen());
}

// A preferred server and a fallback, as the real list has PipeWire before the device drivers.
struct TwoServerRig {
  FakeServer preferred, fallback;
  AudioStream stream;
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
  explicit TwoServerRig(AudioStreamTiming timing)
      : stream({[this] { return std::make_unique<FakeBackend>(preferred); },
                [this] { return std::make_unique<FakeBackend>(fallback); }},
               timing) {}

  // One block through a server's open backend: its first frame.
  float renderOn(FakeServer& server) {
    server.client.load()->render(left.data(), right.data(), kBlock);
    return left[0];
  }
  template <class Condition>
  bool waitFor(Condition condition, std::chrono::milliseconds limit = 2000ms) {
    return WaitFor(condition, limit);
  }
};

TEST(AudioStream, ASlowServerDoesNotHoldTheCallerAndPlaysOnceItAnswers) {
  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 50ms, .openWait = 100ms, .idleFramesBeforePause = 256});
  rig.server.openTakes = 600ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(rig.stream.attach(&a)) << "still opening counts as no failure";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the caller went on";
  EXPECT_EQ(a.running, 0) << "nothing renders yet, so the source must not start notes";
  ASSERT_TRUE(rig.waitFor([&] { return rig.stream.isOpen(); }, 3000ms));
  EXPECT_TRUE(rig.waitFor([&] { return a.running == 1; })) << "told once the stream runs";
}

TEST(AudioStream, AnOpeningThatFailsAfterTheCallerWentOnIsTriedAgain) {
  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 50ms, .openWait = 50ms, .idleFramesBeforePause = 256});
  rig.server.openTakes = 200ms;
  rig.server.up = false;
  EXPECT_TRUE(rig.stream.attach(&a));
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(rig.stream.isOpen());
  rig.server.up = true;
  EXPECT_TRUE(rig.waitFor([&] { return rig.stream.isOpen(); }, 3000ms))
      << "the source still wants a stream, so the server is asked again";
  EXPECT_TRUE(rig.waitFor([&] { return a.running == 1; }));
}

TEST(AudioStream, AServerThatDoesNotAnswerIsWaitedForRatherThanReportedMissing) {
  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 50ms, .idleFramesBeforePause = 256});
  rig.server.up = false;
  rig.server.frozenWhileDown = true;
  EXPECT_TRUE(rig.stream.attach(&a)) << "a frozen server is no missing sound card";
  EXPECT_EQ(a.running, 0);
  rig.server.up = true;
  EXPECT_TRUE(rig.waitFor([&] { return a.running == 1; })) << "it plays once the server answers";
}

TEST(AudioStream, ALostStreamTellsItsSourcesAndTheirReturn) {
  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 30ms, .idleFramesBeforePause = 256});
  ASSERT_TRUE(rig.stream.attach(&a));
  EXPECT_EQ(a.running, 1);
  rig.server.up = false;
  rig.server.client.load()->lost("gone");
  EXPECT_TRUE(rig.waitFor([&] { return a.running == 0; }))
      << "notes played while the server is away would all sound at its return";
  rig.server.up = true;
  EXPECT_TRUE(rig.waitFor([&] { return a.running == 1; }));
}

TEST(AudioStream, PlaysThroughAFallbackAndMovesBackWhenThePreferredServerAnswers) {
  ConstantSource a(0.25f);
  TwoServerRig rig({.retryInterval = 30ms, .idleFramesBeforePause = 256});
  rig.preferred.up = false;
  ASSERT_TRUE(rig.stream.attach(&a));
  ASSERT_NE(rig.fallback.client.load(), nullptr) << "the fallback plays meanwhile";
  std::this_thread::sleep_for(150ms);
  EXPECT_GE(rig.preferred.probes, 2) << "the preferred server is asked every interval";
  EXPECT_EQ(rig.preferred.opens, 1) << "asked without opening a stream on it";

  rig.preferred.up = true;
  const auto moved = [&] { return rig.preferred.client != nullptr; };
  ASSERT_TRUE(rig.waitFor(moved)) << "back on the preferred server";
  EXPECT_TRUE(rig.waitFor([&] { return rig.fallback.client.load() == nullptr; }))
      << "the fallback is closed once the preferred stream took over";
  const int probes = rig.preferred.probes;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rig.preferred.probes, probes) << "nothing is asked once on the first choice";
}

TEST(AudioStream, NeverPausesWhileInUse) {
  ConstantSource quiet(0.0f);
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&quiet));
  rig.stream.setInUse(true);
  bool paused = false;
  for (int i = 0; i < 40; ++i) paused = paused || rig.renderBlock();
  EXPECT_FALSE(paused) << "a device left awake for the next note";
  rig.stream.setInUse(false);
  int blocks = 0;
  while (!rig.renderBlock()) ASSERT_LT(++blocks, 100);
  EXPECT_EQ(blocks, 256 / kBlock - 1) << "the silence is counted from when the use ended";
}

// Moving back to the preferred server: it is asked, a stream of its own is opened beside the one
// that plays, and only a stream that plays takes over. The one that plays never flips.
TEST(AudioStream, MovesBackOnlyToAStreamThatPlays) {
  struct Case {
    const char* what;
    bool answers;  // the preferred server answers
    bool plays;    // its streams play
  };
  for (const Case& c : {Case{"the preferred server is missing", false, false},
                        Case{"it answers but has no sink", true, false},
                        Case{"it plays", true, true}}) {
    SCOPED_TRACE(c.what);
    ConstantSource a(0.25f);
    TwoServerRig rig(
        {.retryInterval = 20ms, .idleFramesBeforePause = 256, .longestMoveBackWait = 160ms});
    rig.preferred.up = false;
    ASSERT_TRUE(rig.stream.attach(&a));
    ASSERT_NE(rig.fallback.client.load(), nullptr);
    const int opensBefore = rig.preferred.opens;
    rig.preferred.plays = c.plays;
    rig.preferred.up = c.answers;
    std::this_thread::sleep_for(700ms);

    const bool movesBack = c.answers && c.plays;
    EXPECT_EQ(rig.preferred.client.load() != nullptr, movesBack);
    EXPECT_EQ(rig.fallback.client.load() == nullptr, movesBack) << "the fallback plays on";
    EXPECT_EQ(rig.fallback.opens, 1) << "and was never opened again";
    EXPECT_FLOAT_EQ(rig.renderOn(movesBack ? rig.preferred : rig.fallback), 0.25f);
    if (!c.answers) {
      EXPECT_EQ(rig.preferred.opens, opensBefore) << "no stream on a missing server";
    }
    if (c.answers && !c.plays) {
      // Tried after 40, 80, 160, 160 ... ms: some six times, where every interval would be 35.
      const int tries = rig.preferred.opens - opensBefore;
      EXPECT_GE(tries, 2);
      EXPECT_LE(tries, 10) << "each failed try waits twice as long as the one before";
      rig.preferred.plays = true;
      EXPECT_TRUE(rig.waitFor([&] { return rig.preferred.client.load() != nullptr; }))
          << "a failed try is tried again until the server plays";
      EXPECT_TRUE(rig.waitFor([&] { return rig.fallback.client.load() == nullptr; }));
    }
  }
}

// An opening may wait without end (ALSA's plugin of a frozen server has no time limit): nothing
// the window calls waits for it.
TEST(AudioStream, NothingTheWindowCallsWaitsForAnOpening) {
  ConstantSource a(0.25f), b(0.5f);
  Rig rig({.retryInterval = 20ms, .openWait = 50ms, .idleFramesBeforePause = 256});
  rig.server.openBlocks = true;
  EXPECT_TRUE(rig.stream.attach(&a)) << "still opening counts as no failure";
  ASSERT_TRUE(rig.waitFor([&] { return rig.server.opens == 1; }));
  auto calls = std::async(std::launch::async, [&] {
    EXPECT_FALSE(rig.stream.isOpen());
    EXPECT_EQ(rig.stream.driverName(), "");
    EXPECT_EQ(rig.stream.description(), "");
    rig.stream.wake();
    rig.stream.setInUse(true);
    EXPECT_TRUE(rig.stream.attach(&b));
    rig.stream.detach(&b);
  });
  EXPECT_EQ(calls.wait_for(1s), std::future_status::ready) << "the window waited for the open";
  rig.server.release();
  calls.wait();
  EXPECT_TRUE(rig.waitFor([&] { return rig.stream.isOpen(); }));
}

// FluidSynth's ALSA and SDL drivers may reach a sound server through its plugin and wait for it
// without a limit: behind a server that did not answer they are not tried. Behind a missing one,
// they are the way to the sound card.
TEST(AudioStream, ADriverThatCouldWaitForAFrozenServerIsNotTriedBehindIt) {
  for (const bool frozen : {true, false}) {
    SCOPED_TRACE(frozen ? "the server is frozen" : "there is no server");
    ConstantSource a(0.25f);
    TwoServerRig rig({.retryInterval = 20ms, .idleFramesBeforePause = 256});
    rig.preferred.up = false;
    rig.preferred.frozenWhileDown = frozen;
    rig.fallback.waitsForAServer = true;
    EXPECT_TRUE(rig.stream.attach(&a));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.fallback.opens == 0, frozen);
    EXPECT_EQ(rig.stream.isOpen(), !frozen);
    rig.preferred.up = true;
    EXPECT_TRUE(rig.waitFor([&] { return a.running == 1; })) << "plays once the server answers";
  }
}

// The backend carries a pause out on a thread of its own, after render() asked for it: a wake
// that came in between must win, or the stream never plays again.
TEST(AudioStream, AWakeBeforeThePauseIsCarriedOutEndsIt) {
  ConstantSource quiet(0.0f);
  Rig rig;
  ASSERT_TRUE(rig.stream.attach(&quiet));
  while (!rig.renderBlock()) {
  }
  EXPECT_TRUE(rig.server.client.load()->pauseStands());
  rig.stream.wake();
  EXPECT_FALSE(rig.server.client.load()->pauseStands());
}

// More than three dropouts within the window and the stream asks for the next larger period, up
// to 512 frames; the stream stays open throughout.
TEST(AudioStream, RepeatedDropoutsAskForTheNextLargerPeriod) {
  struct Case {
    const char* what;
    int dropouts;
    bool periodChanges;
    int period;
  };
  for (const Case& c : {Case{"three are borne", 3, true, 128}, Case{"four move up", 4, true, 256},
                        Case{"a backend that cannot change", 20, false, 128}}) {
    SCOPED_TRACE(c.what);
    ConstantSource a(0.25f);
    Rig rig({.retryInterval = 20ms,
             .idleFramesBeforePause = 256,
             .dropoutWindow = 10s,
             .dropoutCheck = 5ms});
    rig.server.periodChanges = c.periodChanges;
    ASSERT_TRUE(rig.stream.attach(&a));
    std::this_thread::sleep_for(30ms);
    rig.server.dropouts = c.dropouts;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.server.period, c.period);
    EXPECT_EQ(rig.server.opens, 1);
  }

  ConstantSource a(0.25f);
  Rig rig({.retryInterval = 20ms,
           .idleFramesBeforePause = 256,
           .dropoutWindow = 10s,
           .dropoutCheck = 5ms});
  ASSERT_TRUE(rig.stream.attach(&a));
  std::this_thread::sleep_for(30ms);
  for (const int period : {256, 512, 512}) {
    rig.server.dropouts += 4;
    EXPECT_TRUE(rig.waitFor([&] { return rig.server.period == period; }, 500ms)) << period;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(rig.server.period, 512) << "no larger than 512 frames";
}

}  // namespace
}  // namespace quellwyn::audio
