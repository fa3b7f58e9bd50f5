// SPDX-License-Identifier: GPL-3.0-or-later
// Where the drum hits land in the rendered sound: after a start, after a tempo change, and
// that a stop silences at once.

#include <gtest/gtest.h>

#include <cmath>

#include "accompaniment/drum_synth.h"
#include "engine_rig.h"

namespace quellwyn::accompaniment::testing {
namespace {

// One side-stick voice at one velocity, so each onset is the same sound and its threshold
// crossing lies the same distance after the hit. Hits are at least an eighth note apart.
const char* kClickStyle = R"(
style "Clicks"
guid 0badc0de-0000-4000-8000-000000000001
time 4/4
tempo 120
band "Standard" 128 0
pattern "Odd" groove 1 100 swing 50
  stick 37  X.....X...X..X.. | .X...X.X..X..... | X.....X...X..X..
end
)";
// Swung sixteenths in the first bar, triplet eighths in the second.
const char* kSwingStyle = R"(
style "Clicks"
guid 0badc0de-0000-4000-8000-000000000001
time 4/4
tempo 120
band "Standard" 128 0
pattern "Swung" groove 1 100 swing 64
  stick 37  X....X...X...X.. | .X...X..X...
end
)";
const char* kQuarterStyle = R"(
style "Clicks"
guid 0badc0de-0000-4000-8000-000000000001
time 4/4
tempo 120
band "Standard" 128 0
pattern "Quarters" groove 1 100 swing 50
  stick 37  X...X...X...X... | X...X...X...X...
end
)";
const char* kSegment = R"(
segment "Clicks"
guid 0badc0de-0000-4000-8000-000000000002
bars 999
time 4/4
groove 0 1
style 0 0badc0de-0000-4000-8000-000000000001
band 0 "Standard"
)";

constexpr float kThreshold = 0.01f;
constexpr std::size_t kQuietGap = 2400;  // 50 ms

// Exact sample times of the pattern's hits over `bars` bars at 120 bpm from a start at sample 0.
std::vector<double> ExpectedTimes(Style& style, int bars) {
  const PatternData& p = style.Data()->patterns.front();
  std::vector<double> times;
  for (int bar = 0; bar < bars; ++bar) {
    const int pb = bar % p.bars;
    for (auto i = p.barFirst[pb]; i < p.barFirst[pb + 1]; ++i) {
      const double tick = double(bar) * kTicksPerBar + (p.hits[i].tick - pb * kTicksPerBar);
      times.push_back(tick * SamplesPerTick(120));
    }
  }
  return times;
}

// Where the threshold crossing of one side-stick hit lies after the hit's first sample, measured
// on a synth of its own.
std::size_t AttackOfOneHit() {
  DrumSynth synth(FindSoundFontsFromEnvironment(), {0}, kRate);
  std::vector<float> left(9600), right(9600);
  synth.NoteOn(37, 112);
  for (std::size_t at = 0; at < left.size(); at += 64) synth.RenderBlock(&left[at], &right[at]);
  const auto onsets = Onsets(left, kThreshold, kQuietGap);
  return onsets.empty() ? 0 : onsets.front();
}

void ExpectOnsetsAt(const std::vector<std::size_t>& onsets, const std::vector<double>& expected,
                    std::size_t attack) {
  ASSERT_EQ(onsets.size(), expected.size());
  for (std::size_t i = 0; i < onsets.size(); ++i) {
    const double error = double(onsets[i]) - double(attack) - expected[i];
    EXPECT_LE(std::fabs(error), 64.0) << "hit " << i << " expected at " << expected[i];
  }
}

class HitTimes : public ::testing::TestWithParam<const char*> {};

TEST_P(HitTimes, AfterPlayDrumHitsLandAtThePatternsTimesWithinOneBlock) {
  EngineRig rig(GetParam(), kSegment);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  const int bars = 3;
  const Audio audio = rig.Render(std::size_t(bars * kTicksPerBar * SamplesPerTick(120)));
  const auto onsets = Onsets(audio.left, kThreshold, kQuietGap);
  const auto expected = ExpectedTimes(rig.style(), bars);
  ASSERT_FALSE(onsets.empty());
  ExpectOnsetsAt(onsets, expected, AttackOfOneHit());
}

INSTANTIATE_TEST_SUITE_P(Patterns, HitTimes, ::testing::Values(kClickStyle, kSwingStyle));

TEST(Tempo, AChangeMidBarChangesTheSpacingFromThatPointOn) {
  EngineRig rig(kQuarterStyle, kSegment);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  // Play to beat 2 and a half of the second bar, then halve the tempo as SetRhythmTempo does.
  const std::size_t changeAt = std::size_t(5.5 * kTicksPerQuarter * SamplesPerTick(120));
  Audio before = rig.Render(changeAt);
  const MusicTime now = rig.perf().GetMusicTime();
  EXPECT_NEAR(double(now), 5.5 * kTicksPerQuarter, 2.0);
  rig.perf().SendTempoPMSG(now, 60.0);
  Audio after = rig.Render(std::size_t(6 * kRate));
  std::vector<float> all = before.left;
  all.insert(all.end(), after.left.begin(), after.left.end());

  const auto onsets = Onsets(all, kThreshold, kQuietGap);
  // The new tempo runs from the position the clock had reached: the middle of the last block
  // rendered, at the music time that position had.
  const double switchSample = std::ceil(double(changeAt) / 64.0) * 64.0 - 32.0;
  const double switchTick = switchSample / SamplesPerTick(120);
  std::vector<double> expected;
  for (int beat = 0; beat <= 5; ++beat)
    expected.push_back(beat * kTicksPerQuarter * SamplesPerTick(120));
  for (int beat = 6; beat <= 11; ++beat) {
    expected.push_back(switchSample + (beat * kTicksPerQuarter - switchTick) * SamplesPerTick(60));
  }
  ASSERT_GE(onsets.size(), expected.size());
  std::vector<std::size_t> firstOnsets(onsets.begin(), onsets.begin() + long(expected.size()));
  ExpectOnsetsAt(firstOnsets, expected, AttackOfOneHit());
  // Spacing: half a second before, a whole second after.
  EXPECT_NEAR(double(onsets[5] - onsets[4]), 24000.0, 64.0);
  EXPECT_NEAR(double(onsets[8] - onsets[7]), 48000.0, 64.0);
}

TEST(Tempo, ZeroHoldsTheMusicStillAndATempoBackResumesIt) {
  EngineRig rig(kQuarterStyle, kSegment);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  rig.Render(12800);  // a quarter of a beat past the first hit
  rig.perf().SendTempoPMSG(rig.perf().GetMusicTime(), 0.0);
  rig.Render(64 * 4);
  const MusicTime held = rig.perf().GetMusicTime();
  const Audio still = rig.Render(std::size_t(3 * kRate));
  EXPECT_EQ(rig.perf().GetMusicTime(), held);
  EXPECT_TRUE(Onsets(still.left, kThreshold, kQuietGap).empty()) << "a hit while held still";
  rig.perf().SendTempoPMSG(rig.perf().GetMusicTime(), 1000.0);
  const Audio fast = rig.Render(std::size_t(kRate));
  EXPECT_GT(rig.perf().GetMusicTime(), held + 12000);  // 12800 ticks a second at 1000 bpm
  EXPECT_FALSE(Onsets(fast.left, kThreshold, 600).empty());
}

TEST(Tempo, ATempoSentWhileStoppedHoldsWhenTheRhythmStarts) {
  EngineRig rig(kQuarterStyle, kSegment);
  rig.Render(4800);
  rig.perf().SendTempoPMSG(rig.perf().GetMusicTime(), 60.0);
  rig.Render(4800);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  const auto onsets = Onsets(rig.Render(std::size_t(4.5 * kRate)).left, kThreshold, kQuietGap);
  ASSERT_EQ(onsets.size(), 5u);
  for (std::size_t i = 0; i < onsets.size(); ++i) {
    EXPECT_NEAR(double(onsets[i]), double(AttackOfOneHit()) + double(i) * kRate, 64.0) << i;
  }
}

TEST(Play, WhilePlayingRestartsFromTheFirstBar) {
  EngineRig rig(kClickStyle, kSegment);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  // Into bar 2 at a moment when the last hit has died away, so the restart's first hit stands out.
  rig.Render(std::size_t(1.3 * kTicksPerBar * SamplesPerTick(120)) / 64 * 64);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  const std::size_t bar = std::size_t(kTicksPerBar * SamplesPerTick(120));
  const auto onsets = Onsets(rig.Render(bar).left, kThreshold, kQuietGap);
  // Bar 1 again: the hits of the pattern's first bar, counted from the restart.
  const auto expected = ExpectedTimes(rig.style(), 1);
  ExpectOnsetsAt(onsets, expected, AttackOfOneHit());
}

TEST(Stop, SilencesWithinOneBlockAndPlayStartsAgainFromTheFirstBar) {
  EngineRig rig;  // the real style: crash and cymbals ring on
  rig.perf().PlaySegment(rig.rhythm(), 0);
  const Audio playing = rig.Render(std::size_t(0.3 * kRate) / 64 * 64);
  ASSERT_GT(Peak(playing.left, playing.size() - 2000), 0.01) << "not sounding before the stop";
  rig.perf().Stop(rig.rhythm(), 0);
  const Audio stopped = rig.Render(std::size_t(2 * kRate));
  EXPECT_LT(Peak(stopped.left, 64), 1e-4);
  EXPECT_LT(Peak(stopped.right, 64), 1e-4);
  EXPECT_FALSE(rig.perf().IsPlaying());

  rig.perf().PlaySegment(rig.rhythm(), 0);
  const Audio again = rig.Render(4096);
  EXPECT_TRUE(rig.perf().IsPlaying());
  EXPECT_GT(Peak(again.left, 0, 256), 0.01) << "the first bar's downbeat did not sound at once";
}

}  // namespace
}  // namespace quellwyn::accompaniment::testing
