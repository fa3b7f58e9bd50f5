// SPDX-License-Identifier: GPL-3.0-or-later
// The accompaniment controller on the real engine and the installed data files, rendered offline
// through a stand-in stream: the steps and limits of tempo and volume, what a stop puts back, the
// groove of each style entry and the band that plays after a start.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "accompaniment/accompaniment_controller.h"
#include "accompaniment/data_file_installer.h"
#include "engine_rig.h"
#include "support/capturing_mixer.h"

namespace quellwyn::accompaniment::testing {
namespace {

using ::quellwyn::testing::CapturingMixer;

constexpr std::size_t kBar = 96000;  // one bar of 4/4 at 120 beats per minute
constexpr std::size_t kSettle = 64 * 100;

double TicksPerSecondAt(int tempo) {
  return tempo * double(kTicksPerQuarter) / 60.0;
}

// A controller set up on a data folder of its own, playing into a stream the test renders.
class Accompaniment {
 public:
  Accompaniment() {
    if (!InstallDataFiles(dir_.path()).Ok()) throw std::runtime_error("installer failed");
    controller.SetUp(dir_.path(), nullptr, &stream);
  }

  // The engine as the stream sees it, for its clock and the kit it plays.
  Performance& engine() { return dynamic_cast<Performance&>(*stream.source()); }
  std::vector<float> Render(std::size_t frames) { return stream.Render(frames); }

  // Music time the engine moves on in one second.
  double TicksInOneSecond() {
    const MusicTime before = engine().GetMusicTime();
    Render(std::size_t(kRate));
    return double(engine().GetMusicTime() - before);
  }

  CapturingMixer stream;
  AccompanimentController controller;

 private:
  QTemporaryDir dir_;
};

TEST(AccompanimentController, ListsTheBandsInFileOrderAndAppliesNoneUntilAsked) {
  Accompaniment a;
  EXPECT_EQ(a.controller.BandNames(),
            QStringList({"Standard", "Room", "Power", "Electronic", "Jazz", "Orchestra", "SFX"}));
  EXPECT_TRUE(a.controller.BandName().isEmpty());
  a.controller.ApplyBand(QString());
  EXPECT_EQ(a.controller.BandName(), QStringLiteral("Standard")) << "an empty name is Standard";
  EXPECT_THROW(a.controller.ApplyBand(QStringLiteral("Bagpipes")), MusicEngineError);
}

TEST(AccompanimentController, TempoStepsByTwoBetweenZeroAndAThousand) {
  Accompaniment a;
  ASSERT_EQ(a.controller.TempoBpm(), 120);
  for (int step = 1; step <= 60; ++step) {
    a.controller.SlowDown();
    a.Render(64);  // the audio thread takes each tempo as it comes
    ASSERT_EQ(a.controller.TempoBpm(), 120 - 2 * step);
  }
  a.controller.SlowDown();
  EXPECT_EQ(a.controller.TempoBpm(), 0);
  EXPECT_EQ(a.TicksInOneSecond(), 0) << "tempo 0 holds the music still";

  for (int step = 1; step <= 500; ++step) {
    a.controller.SpeedUp();
    a.Render(64);
    ASSERT_EQ(a.controller.TempoBpm(), 2 * step);
  }
  a.controller.SpeedUp();
  EXPECT_EQ(a.controller.TempoBpm(), 1000);
  EXPECT_NEAR(a.TicksInOneSecond(), TicksPerSecondAt(1000), 2);
}

TEST(AccompanimentController, VolumeStepsByTwoBetweenSilenceAndAHundred) {
  Accompaniment a;
  a.controller.ApplyBand(QString());
  ASSERT_EQ(a.controller.VolumeLevel(), 50);
  for (int step = 1; step <= 25; ++step) {
    a.controller.Quieter();
    ASSERT_EQ(a.controller.VolumeLevel(), 50 - 2 * step);
  }
  a.controller.Quieter();
  EXPECT_EQ(a.controller.VolumeLevel(), 0);
  a.controller.Start(QString());
  EXPECT_EQ(Peak(a.Render(kBar)), 0.0) << "level 0 is silence";

  for (int step = 1; step <= 50; ++step) {
    a.controller.Louder();
    ASSERT_EQ(a.controller.VolumeLevel(), 2 * step);
  }
  a.controller.Louder();
  EXPECT_EQ(a.controller.VolumeLevel(), 100);
  EXPECT_GT(Rms(a.Render(kBar)), 0.001);
}

TEST(AccompanimentController, StopPutsTempoAndVolumeBackWhetherOrNotItPlays) {
  Accompaniment a;
  a.controller.ApplyBand(QString());
  EXPECT_FALSE(a.controller.Started());
  a.controller.Start(QString());
  EXPECT_TRUE(a.controller.Started());
  const double atStart = Rms(a.Render(kBar));

  for (int i = 0; i < 10; ++i) a.controller.SlowDown();
  for (int i = 0; i < 5; ++i) a.controller.Quieter();
  a.controller.Stop();
  EXPECT_FALSE(a.controller.Started());
  EXPECT_EQ(a.controller.TempoBpm(), 120);
  EXPECT_EQ(a.controller.VolumeLevel(), 50);

  // Stopped already: a stop still puts both back, and the engine hears it.
  for (int i = 0; i < 10; ++i) a.controller.SpeedUp();
  for (int i = 0; i < 5; ++i) a.controller.Louder();
  a.Render(kSettle);
  ASSERT_FALSE(a.engine().IsPlaying());
  a.controller.Stop();
  EXPECT_EQ(a.controller.TempoBpm(), 120);
  EXPECT_EQ(a.controller.VolumeLevel(), 50);
  EXPECT_NEAR(a.TicksInOneSecond(), TicksPerSecondAt(120), 2);
  a.controller.Start(QString());
  EXPECT_NEAR(Rms(a.Render(kBar)) / atStart, 1.0, 0.01) << "not back at 0 dB";
}

TEST(AccompanimentController, EachStyleEntryPlaysTheGrooveLevelOfItsIndex) {
  Accompaniment a;
  a.controller.ApplyBand(QString());
  EngineRig yardstick;
  yardstick.ApplyBand(QStringLiteral("Standard"));
  for (int entry = 0; entry < 12; ++entry) {
    SCOPED_TRACE(entry);
    yardstick.perf().Stop(yardstick.rhythm(), 0);
    yardstick.perf().SetMasterGrooveLevel(entry * 8 + 1);
    yardstick.Skip(kSettle);
    yardstick.perf().PlaySegment(yardstick.rhythm(), 0);
    const std::vector<float> expected = yardstick.Render(kBar).left;

    a.controller.Stop();
    a.controller.ChooseStyle(entry);
    a.Render(kSettle);
    a.controller.Start(QStringLiteral("Standard"));
    EXPECT_GT(Correlation(a.Render(kBar), expected), 0.999);
  }
}

TEST(AccompanimentController, StartPlaysTheBandItIsGivenOverTheRhythmsOwn) {
  Accompaniment a;
  a.controller.ApplyBand(QStringLiteral("Jazz"));
  a.Render(kSettle);
  a.controller.Start(QStringLiteral("Jazz"));  // the rhythm segment itself carries "Standard"
  a.Render(kBar / 4);
  EXPECT_TRUE(a.engine().IsPlaying());
  EXPECT_EQ(a.engine().PlayingKit().program, a.engine().KitFor(128, 32).program);

  // Given another name, the start applies that one.
  a.controller.Start(QStringLiteral("Room"));
  a.Render(kBar / 4);
  EXPECT_EQ(a.controller.BandName(), QStringLiteral("Room"));
  EXPECT_EQ(a.engine().PlayingKit().program, a.engine().KitFor(128, 8).program);
}

TEST(AccompanimentController, ReleaseClosesTheEngineAndLeavesTheStream) {
  AccompanimentController idle;
  EXPECT_NO_THROW(idle.Release()) << "nothing to release before the set-up";

  Accompaniment a;
  a.controller.ApplyBand(QStringLiteral("Power"));
  a.controller.Start(QStringLiteral("Power"));
  Performance& engine = a.engine();
  ASSERT_NO_THROW(a.controller.Release());
  EXPECT_TRUE(a.controller.BandName().isEmpty());
  EXPECT_EQ(a.stream.source(), nullptr) << "still attached to the stream";
  EXPECT_THROW(engine.GetMusicTime(), MusicEngineError) << "the engine was not closed down";
}

}  // namespace
}  // namespace quellwyn::accompaniment::testing
