// SPDX-License-Identifier: GPL-3.0-or-later
// The accompaniment's handlers on a real main window with the real music engine, rendered offline:
// what the lists, buttons, start-up and unload do is heard (or measured) from the engine.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "accompaniment/music_engine.h"
#include "app/main_form_fixture.h"
#include "audio/audio_source.h"
#include "support/audio_measure.h"
#include "support/capturing_mixer.h"

namespace quellwyn::app {
namespace {

using accompaniment::MusicEngineError;
using accompaniment::Performance;
using testing::CapturingMixer;
using testing::Correlation;
using testing::MainFormFixture;
using testing::Peak;
using testing::Rms;
using testing::Ui;

constexpr double kRate = Performance::kSampleRate;
constexpr std::size_t kBar = 96000;  // one bar of 4/4 at 120 beats per minute
constexpr std::size_t kSettle = 64 * 100;

std::vector<float> Render(Performance& performance, std::size_t frames) {
  std::vector<float> left(frames), right(frames);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(256, frames - done);
    performance.render(left.data() + done, right.data() + done, int(n));
    done += n;
  }
  return left;
}

// Music time the engine moves on in one second: 768 ticks per beat at the tempo it plays.
double TicksInOneSecond(Performance& performance) {
  const auto before = performance.GetMusicTime();
  Render(performance, std::size_t(kRate));
  return double(performance.GetMusicTime() - before);
}

double TicksPerSecondAt(int tempo) {
  return tempo * 768.0 / 60.0;
}

// A user's choice from a drop-down list: the selection moves, then the list says so.
void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// Outlives the window, which lets go of it when it is destroyed.
struct Stream {
  CapturingMixer stream;
};

// A window whose accompaniment plays into a stand-in stream, rendered by the test as a sound
// card would; the engine's clock and kit are read as that stream sees the engine.
struct ListenedFixture : Stream, MainFormFixture {
  ListenedFixture() { mixer = &stream; }
  Performance& engine() { return dynamic_cast<Performance&>(*stream.source()); }
};

// The first bar the rhythm plays after a stop and a start from the buttons.
std::vector<float> FirstBarAfterRestart(ListenedFixture& f) {
  Ui(*f.form).rhythmStopButton->click();
  Render(f.engine(), kSettle);
  Ui(*f.form).rhythmStartButton->click();
  return Render(f.engine(), kBar);
}

// The engine driven directly, as a yardstick: the style's first bar at a master groove level,
// played with the "Standard" kit. Level 0 means no level was ever sent.
class Yardstick {
 public:
  explicit Yardstick(const QString& folder) {
    accompaniment::MusicEngine dx;
    performance_ = dx.DirectMusicPerformanceCreate(nullptr);
    loader_ = dx.DirectMusicLoaderCreate();
    performance_->Init();
    performance_->SetPort();
    style_ = loader_->LoadStyle(folder + "/Dsty.X");
    rhythm_ = loader_->LoadSegment(folder + "/Dsgt.X");
    auto band = style_->GetBand(QStringLiteral("Standard"));
    performance_->PlaySegment(band->CreateSegment(), 0);
  }

  std::vector<float> FirstBar(int masterGroove) {
    performance_->Stop(rhythm_, 0);
    if (masterGroove != 0) performance_->SetMasterGrooveLevel(masterGroove);
    Render(*performance_, kSettle);
    performance_->PlaySegment(rhythm_, 0);
    return Render(*performance_, kBar);
  }

 private:
  std::unique_ptr<Performance> performance_;
  std::unique_ptr<accompaniment::Loader> loader_;
  std::shared_ptr<accompaniment::Style> style_;
  std::shared_ptr<accompaniment::Segment> rhythm_;
};

struct Entry {
  const char* text;
  const char* toolTip;
};

const Entry kStyleEntries[] = {
    {"Alternative", "非主流"}, {"Blues", "布鲁斯"},    {"Country", "乡村"},
    {"DancePop", "流行舞曲"},  {"HardRock", "重金属"}, {"HipHop", "街头说唱"},
    {"Jazz", "爵士"},          {"Latin", "拉丁"},      {"R&B", "蓝调音乐"},
    {"Rap", "说唱"},           {"SoftRock", "摇滚"},   {"World", "民族"},
};

// The bands with the GS kit program of each (all in bank 128).
struct BandEntry {
  const char* text;
  const char* toolTip;
  int program;
};

const BandEntry kBands[] = {
    {"Standard", "标准", 0},    {"Room", "空间", 8},  {"Power", "力量", 16},
    {"Electronic", "电子", 24}, {"Jazz", "爵士", 32}, {"Orchestra", "管弦", 48},
    {"SFX", "特效", 56},
};

TEST(AccompanimentStart, ListsHoldTheStylesAndBandsWithTheFirstChosen) {
  ListenedFixture f;
  MainForm& form = f.start();
  ASSERT_EQ(Ui(form).rhythmList->count(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Ui(form).rhythmList->itemText(i), kStyleEntries[i].text);
  ASSERT_EQ(Ui(form).bandList->count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Ui(form).bandList->itemText(i), kBands[i].text);
  EXPECT_EQ(Ui(form).rhythmList->currentText(), QStringLiteral("Alternative"));
  EXPECT_EQ(Ui(form).bandList->currentText(), QStringLiteral("Standard"));
  EXPECT_EQ(Ui(form).rhythmList->toolTip(), QStringLiteral("非主流"));
  EXPECT_EQ(Ui(form).bandList->toolTip(), QStringLiteral("标准"));

  Performance& engine = f.engine();
  EXPECT_FALSE(engine.IsPlaying()) << "the rhythm waits for the start button";
  Render(engine, 64);
  const accompaniment::Kit standard = engine.KitFor(128, 0);
  EXPECT_EQ(engine.PlayingKit().program, standard.program);
}

TEST(AccompanimentStart, TheListsDoNothingUntilTheWindowIsActive) {
  ListenedFixture f;
  MainForm& form = f.create();
  ASSERT_TRUE(form.Load());

  Ui(form).rhythmList->setCurrentIndex(11);  // World
  form.ChooseRhythm();
  Ui(form).bandList->setCurrentIndex(4);  // Jazz
  form.ChooseBand();
  EXPECT_EQ(Ui(form).rhythmList->toolTip(), QStringLiteral("非主流"));
  EXPECT_EQ(Ui(form).bandList->toolTip(), QStringLiteral("标准"));
  Render(f.engine(), 64);
  EXPECT_EQ(f.engine().PlayingKit().program, f.engine().KitFor(128, 0).program)
      << "a band was applied";

  // No groove level went to the engine: the rhythm plays the segment's own Alternative groove.
  form.Activate();
  Ui(form).bandList->setCurrentIndex(0);
  Yardstick yardstick(f.dataFolder());
  EXPECT_GT(Correlation(FirstBarAfterRestart(f), yardstick.FirstBar(0)), 0.999);
}

TEST(AccompanimentStyles, EachEntryPlaysItsGrooveAndShowsItsTip) {
  ListenedFixture f;
  MainForm& form = f.start();
  Yardstick yardstick(f.dataFolder());
  std::vector<std::vector<float>> expected;
  for (int i = 0; i < 12; ++i) expected.push_back(yardstick.FirstBar(i * 8 + 1));

  // World first and Alternative right after it, then the rest.
  for (int i : {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE(kStyleEntries[i].text);
    Choose(Ui(form).rhythmList, i);
    EXPECT_EQ(Ui(form).rhythmList->toolTip(), QString::fromUtf8(kStyleEntries[i].toolTip));
    const std::vector<float> bar = FirstBarAfterRestart(f);
    for (int other = 0; other < 12; ++other) {
      const double c = Correlation(bar, expected[std::size_t(other)]);
      if (other == i) {
        EXPECT_GT(c, 0.999) << "does not play its own groove";
      } else {
        EXPECT_LT(c, 0.95) << "sounds like " << kStyleEntries[other].text;
      }
    }
  }
}

TEST(AccompanimentBands, ChoosingABandShowsItsTipAndSwitchesTheKitThatPlays) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  Ui(form).rhythmStartButton->click();
  std::vector<int> programs;
  for (int i : {3, 6, 0, 1, 2, 4, 5}) {
    SCOPED_TRACE(kBands[i].text);
    Choose(Ui(form).bandList, i);
    EXPECT_EQ(Ui(form).bandList->toolTip(), QString::fromUtf8(kBands[i].toolTip));
    Render(engine, 256);
    const accompaniment::Kit wanted = engine.KitFor(128, kBands[i].program);
    const accompaniment::Kit playing = engine.PlayingKit();
    EXPECT_EQ(playing.bank, wanted.bank);
    EXPECT_EQ(playing.program, wanted.program);
    programs.push_back(playing.program);
  }
  std::sort(programs.begin(), programs.end());
  EXPECT_EQ(std::unique(programs.begin(), programs.end()), programs.end())
      << "two bands play the same kit";
}

TEST(AccompanimentBands, ABandChosenWhileStoppedPlaysWhenTheRhythmStarts) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  Choose(Ui(form).bandList, 4);  // Jazz
  Render(engine, kSettle);
  Ui(form).rhythmStartButton->click();  // the segment itself carries "Standard"
  Render(engine, kBar / 4);
  EXPECT_TRUE(engine.IsPlaying());
  EXPECT_EQ(engine.PlayingKit().program, engine.KitFor(128, 32).program);
}

TEST(AccompanimentTransport, StartWhilePlayingRestartsFromTheFirstBarAndAppliesTheBandAgain) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  Choose(Ui(form).bandList, 1);  // Room
  Ui(form).rhythmStartButton->click();
  const std::vector<float> firstBar = Render(engine, kBar);
  // Into bar 2, off the block grid: the engine starts at the next block, so the rendered audio
  // runs on to the end of the current block first.
  const std::size_t into = kBar / 2 + 1234;
  Render(engine, into);
  const std::size_t restPiece = (64 - into % 64) % 64;

  Ui(form).rhythmStartButton->click();
  std::vector<float> again = Render(engine, restPiece + kBar);
  again.erase(again.begin(), again.begin() + std::ptrdiff_t(restPiece));
  EXPECT_TRUE(engine.IsPlaying());
  EXPECT_EQ(engine.PlayingKit().program, engine.KitFor(128, 8).program)
      << "the band was not applied again over the rhythm's own";
  // The hits of the bar before still ring into it, so the match is close rather than exact.
  EXPECT_GT(Correlation(again, firstBar), 0.95) << "did not start again from the first bar";
}

TEST(AccompanimentTransport, StopSilencesTheRhythmAtOnce) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  Ui(form).rhythmStartButton->click();
  EXPECT_GT(Rms(Render(engine, kBar / 2)), 0.001);
  Ui(form).rhythmStopButton->click();
  Render(engine, 64);  // the block that takes the stop
  EXPECT_FALSE(engine.IsPlaying());
  EXPECT_LT(Peak(Render(engine, 4800)), 1e-4);
  // After a stop the start button plays again.
  Ui(form).rhythmStartButton->click();
  EXPECT_GT(Rms(Render(engine, kBar / 2)), 0.001);
}

TEST(AccompanimentTransport, StopPutsTempoAndVolumeBackEvenWhenStopped) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  for (int i = 0; i < 10; ++i) Ui(form).tempoButtons[0]->click();
  for (int i = 0; i < 5; ++i) Ui(form).volumeButtons[0]->click();
  // Sent at once, though nothing plays; the start button does not send the tempo again.
  EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(100), 2);
  Ui(form).rhythmStartButton->click();
  EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(100), 2);
  Ui(form).rhythmStopButton->click();
  Render(engine, kSettle);

  // Stopped already: the stop button still resets both.
  for (int i = 0; i < 10; ++i) Ui(form).tempoButtons[0]->click();
  for (int i = 0; i < 5; ++i) Ui(form).volumeButtons[0]->click();
  ASSERT_FALSE(engine.IsPlaying());
  Ui(form).rhythmStopButton->click();
  EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(120), 2);
  // The volume is back at 0 dB: the first bar is as loud as on a fresh window.
  Ui(form).rhythmStartButton->click();
  const double afterStop = Rms(Render(engine, kBar));
  ListenedFixture fresh;
  MainForm& reference = fresh.start();
  Ui(reference).rhythmStartButton->click();
  EXPECT_NEAR(afterStop / Rms(Render(fresh.engine(), kBar)), 1.0, 0.01);
}

TEST(AccompanimentTempo, SlowerStepsDownByTwoToZeroThenDoesNothing) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  for (int click = 1; click <= 60; ++click) {
    Ui(form).tempoButtons[0]->click();
    Render(engine, 64);  // the audio thread takes each tempo as it comes
    if (click == 15) {
      EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(90), 2);
    }
  }
  EXPECT_EQ(TicksInOneSecond(engine), 0) << "tempo 0 holds the music still";
  Ui(form).tempoButtons[0]->click();
  EXPECT_EQ(TicksInOneSecond(engine), 0);
}

TEST(AccompanimentTempo, FasterStepsUpByTwoToAThousandThenDoesNothing) {
  ListenedFixture f;
  MainForm& form = f.start();
  Performance& engine = f.engine();
  for (int click = 1; click <= 440; ++click) {
    Ui(form).tempoButtons[1]->click();
    Render(engine, 64);
    if (click == 15) {
      EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(150), 2);
    }
  }
  EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(1000), 2);
  Ui(form).tempoButtons[1]->click();
  EXPECT_NEAR(TicksInOneSecond(engine), TicksPerSecondAt(1000), 2);
}

// Presses of the volume buttons from the start, and the loudness of the first bar that follows
// against the start level 50 (0 dB). NaN: silence. Above 0 dB the limiter holds the peaks.
struct VolumeCase {
  int down;
  int up;
  double decibels;
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
  *os << c.down << " down, " << c.up << " up";
}

class AccompanimentVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(AccompanimentVolume, ButtonsStepTheLevelAndTheEngineFollows) {
  const VolumeCase& c = GetParam();
  ListenedFixture reference;
  Ui(reference.start()).rhythmStartButton->click();
  const std::vector<float> atFifty = Render(reference.engine(), kBar);

  ListenedFixture f;
  MainForm& form = f.start();
  for (int i = 0; i < c.down; ++i) Ui(form).volumeButtons[0]->click();
  for (int i = 0; i < c.up; ++i) Ui(form).volumeButtons[1]->click();
  Ui(form).rhythmStartButton->click();
  const std::vector<float> bar = Render(f.engine(), kBar);
  if (std::isnan(c.decibels)) {
    EXPECT_EQ(Peak(bar), 0.0) << "level 0 is silence";
  } else if (c.decibels >= 25) {
    EXPECT_GT(20 * std::log10(Rms(bar) / Rms(atFifty)), 18.0) << "not much louder";
    EXPECT_LE(Peak(bar), 0.8915) << "the limiter lets peaks past -1 dBFS";
  } else {
    EXPECT_NEAR(20 * std::log10(Rms(bar) / Rms(atFifty)), c.decibels, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Presses, AccompanimentVolume,
                         ::testing::Values(VolumeCase{0, 1, 1.0}, VolumeCase{5, 0, -5.0},
                                           VolumeCase{24, 0, -24.0},
                                           VolumeCase{25, 0, std::nan("")},
                                           VolumeCase{26, 0, std::nan("")}, VolumeCase{0, 25, 25.0},
                                           VolumeCase{0, 30, 25.0}));

TEST(AccompanimentHandlers, NoneOfThemTouchesTheMidiOutput) {
  MainFormFixture f;
  MainForm& form = f.start();
  const std::size_t calls = f.midi.calls.size();
  Ui(form).rhythmStartButton->click();
  Choose(Ui(form).rhythmList, 5);
  Choose(Ui(form).bandList, 2);
  Ui(form).tempoButtons[0]->click();
  Ui(form).tempoButtons[1]->click();
  Ui(form).volumeButtons[0]->click();
  Ui(form).volumeButtons[1]->click();
  Ui(form).rhythmStopButton->click();
  EXPECT_EQ(f.midi.calls.size(), calls) << "the keys' instrument and loudness are their own";
}

TEST(AccompanimentHandlers, EachGivesTheKeyboardFocusBackToThePictureArea) {
  MainFormFixture f;
  MainForm& form = f.start();
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"PlayX", [&] { Ui(form).rhythmStartButton->click(); }},
      {"StopX", [&] { Ui(form).rhythmStopButton->click(); }},
      {"Tempo 0", [&] { Ui(form).tempoButtons[0]->click(); }},
      {"Tempo 1", [&] { Ui(form).tempoButtons[1]->click(); }},
      {"Vol 0", [&] { Ui(form).volumeButtons[0]->click(); }},
      {"Vol 1", [&] { Ui(form).volumeButtons[1]->click(); }},
      {"Sty", [&] { Choose(Ui(form).rhythmList, 3); }},
      {"Sgt", [&] { Choose(Ui(form).bandList, 3); }},
  };
  for (const auto& [name, act] : actions) {
    Ui(form).instrumentList->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(Ui(form).pictureArea->hasFocus());
    act();
    EXPECT_TRUE(Ui(form).pictureArea->hasFocus()) << name;
  }
}

// Stands in for the audio stream: records who attaches and detaches.
struct RecordingMixer final : audio::AudioMixer {
  std::vector<std::pair<std::string, audio::AudioSource*>> calls;
  bool attach(audio::AudioSource* source) override {
    calls.emplace_back("attach", source);
    return true;
  }
  void detach(audio::AudioSource* source) override { calls.emplace_back("detach", source); }
};

TEST(AccompanimentLifetime, PlaysIntoTheStreamAndUnloadClosesTheEngine) {
  RecordingMixer mixer;
  MainFormFixture f;
  f.mixer = &mixer;
  MainForm& form = f.start();
  ASSERT_EQ(mixer.calls.size(), 1u);
  EXPECT_EQ(mixer.calls[0].first, "attach");
  auto* engine = dynamic_cast<Performance*>(mixer.calls[0].second);
  ASSERT_NE(engine, nullptr) << "something other than the engine plays into the stream";
  Ui(form).rhythmStartButton->click();

  ASSERT_NO_THROW(form.Unload());
  ASSERT_EQ(mixer.calls.size(), 2u);
  EXPECT_EQ(mixer.calls[1].first, "detach");
  EXPECT_EQ(mixer.calls[1].second, engine);
  EXPECT_THROW(engine->GetMusicTime(), MusicEngineError) << "the engine was not closed down";
}

// A data file missing or damaged in the data folder: the load shows what is wrong and fails.
struct FaultCase {
  const char* file;
  enum class Harm { Missing, Garbage, Truncated } harm;
  const char* says;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  static const char* const kHarms[] = {"missing", "garbage", "truncated"};
  *os << c.file << " " << kHarms[int(c.harm)];
}

class AccompanimentLoadFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(AccompanimentLoadFault, TheLoadReportsTheFileAndFails) {
  const FaultCase& c = GetParam();
  MainFormFixture f;
  const QString path = f.dataFolder() + "/" + c.file;
  QFile file(path);
  switch (c.harm) {
    case FaultCase::Harm::Missing:
      ASSERT_TRUE(file.remove());
      break;
    case FaultCase::Harm::Garbage:
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("this is not a music file at all");
      file.close();
      break;
    case FaultCase::Harm::Truncated: {
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.resize(file.size() / 2));
      file.close();
      break;
    }
  }
  MainForm& form = f.create();
  EXPECT_THROW(form.Load(), MusicEngineError);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  const auto& shown = f.dialogs.shown[0];
  EXPECT_EQ(shown.icon, Dialogs::Icon::Critical);
  EXPECT_EQ(shown.title, QStringLiteral("Quellwyn"));
  EXPECT_TRUE(shown.text.contains(path)) << shown.text.toStdString();
  EXPECT_TRUE(shown.text.contains(QString::fromUtf8(c.says))) << shown.text.toStdString();
  // The window can still be closed and destroyed after the failed load.
  EXPECT_NO_THROW(form.Unload());
}

INSTANTIATE_TEST_SUITE_P(
    Files, AccompanimentLoadFault,
    ::testing::Values(FaultCase{"Dsty.X", FaultCase::Harm::Missing, "找不到音乐数据文件"},
                      FaultCase{"Dsgt.X", FaultCase::Harm::Missing, "找不到音乐数据文件"},
                      FaultCase{"Dsty.X", FaultCase::Harm::Garbage, "删除这个文件"},
                      FaultCase{"Dsgt.X", FaultCase::Harm::Garbage, "删除这个文件"},
                      FaultCase{"Dsty.X", FaultCase::Harm::Truncated, "已损坏"},
                      FaultCase{"Dsgt.X", FaultCase::Harm::Truncated, "已损坏"}));

}  // namespace
}  // namespace quellwyn::app
