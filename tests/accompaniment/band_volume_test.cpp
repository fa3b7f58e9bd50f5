// SPDX-License-Identifier: GPL-3.0-or-later
// Bands switch the kit that really plays; the master volume follows the volume-level mapping.

#include <gtest/gtest.h>

#include <cmath>

#include "accompaniment/volume_level.h"
#include "engine_rig.h"

namespace quellwyn::accompaniment::testing {
namespace {

struct BandCase {
  const char* name;
  int program;
};
const BandCase kBands[] = {{"Standard", 0}, {"Room", 8},       {"Power", 16}, {"Electronic", 24},
                           {"Jazz", 32},    {"Orchestra", 48}, {"SFX", 56}};

TEST(Bands, ListedFromLastIndexToFirstTheyReadInFileOrder) {
  EngineRig rig;
  const int n = rig.style().GetBandCount();
  ASSERT_EQ(n, 7);
  for (int k = 0; k < n; ++k) EXPECT_EQ(rig.style().GetBandName(n - 1 - k), kBands[k].name);
  EXPECT_THROW(rig.style().GetBandName(n), MusicEngineError);
  EXPECT_THROW(rig.style().GetBandName(-1), MusicEngineError);
  EXPECT_THROW(rig.style().GetBand("Marching"), MusicEngineError);
}

TEST(Bands, EachBandSwitchesTheKitTheDrumChannelReallyPlays) {
  EngineRig rig;
  ASSERT_TRUE(rig.perf().HasSound());
  rig.perf().PlaySegment(rig.rhythm(), 0);
  for (const BandCase& band : kBands) {
    rig.ApplyBand(band.name);
    rig.Render(64);
    const Kit kit = rig.perf().PlayingKit();
    EXPECT_EQ(kit.bank, 128) << band.name;
    EXPECT_EQ(kit.program, band.program) << band.name;
    EXPECT_FALSE(kit.standIn) << band.name;
  }
}

TEST(Bands, ABandChosenWhileStoppedPlaysWhenTheRhythmStarts) {
  EngineRig rig;
  rig.ApplyBand("Standard");
  rig.ApplyBand("Jazz");
  rig.Render(64);
  rig.perf().PlaySegment(rig.rhythm(), 0);  // the segment's own band is "Standard"
  rig.ApplyBand("Jazz");
  rig.Render(4096);
  EXPECT_EQ(rig.perf().PlayingKit().program, 32);
  EXPECT_TRUE(rig.perf().IsPlaying());
}

// One bar of the rhythm on each band: all seven must sound different from one another, or (for
// a font whose own kits are near copies) at least `band` must differ from every other.
void ExpectDistinctKits(EngineRig& rig, const char* onlyBand = nullptr) {
  std::vector<std::vector<float>> takes;
  for (const BandCase& band : kBands) {
    rig.perf().Stop(rig.rhythm(), 0);
    rig.ApplyBand(band.name);
    rig.perf().PlaySegment(rig.rhythm(), 0);
    takes.push_back(rig.Render(48000).left);
    EXPECT_GT(Rms(takes.back()), 0.001) << band.name << " is silent";
  }
  for (std::size_t a = 0; a < takes.size(); ++a) {
    for (std::size_t b = a + 1; b < takes.size(); ++b) {
      if (onlyBand != nullptr && std::string(kBands[a].name) != onlyBand &&
          std::string(kBands[b].name) != onlyBand) {
        continue;
      }
      EXPECT_LT(Correlation(takes[a], takes[b]), 0.97)
          << kBands[a].name << " sounds like " << kBands[b].name;
    }
  }
}

TEST(Bands, AllSevenKitsSoundDifferent) {
  EngineRig rig;
  ExpectDistinctKits(rig);
}

// Without FluidR3_GS no font has the SFX kit: a stand-in that really plays takes its place.
TEST(Bands, WithoutAnSfxKitAStandInPlaysAndSoundsDifferent) {
  const SoundFontSet fonts = FindSoundFonts(nullptr);
  ASSERT_FALSE(fonts.main.empty());
  EngineRig rig(SoundFontSet{fonts.main, {}});
  const Kit sfx = rig.perf().KitFor(128, 56);
  EXPECT_TRUE(sfx.standIn);
  EXPECT_NE(sfx.program, 56);
  for (const BandCase& band : kBands) {
    if (band.program == 56) continue;
    const Kit other = rig.perf().KitFor(128, band.program);
    EXPECT_FALSE(other.bank == sfx.bank && other.program == sfx.program) << band.name;
  }
  rig.ApplyBand("SFX");
  rig.Render(64);
  const Kit playing = rig.perf().PlayingKit();
  EXPECT_EQ(playing.bank, sfx.bank);
  EXPECT_EQ(playing.program, sfx.program);
  ExpectDistinctKits(rig);
}

// TimGM6mb's own Jazz kit is a near copy of its Standard kit, which is the font's affair; the
// SFX stand-in must still differ from all six.
TEST(Bands, WithTheSmallFallbackFontTheSfxStandInSoundsDifferent) {
  const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (FindSoundFonts(tim.c_str()).main.empty()) GTEST_SKIP() << "TimGM6mb not installed";
  EngineRig rig(SoundFontSet{tim, {}});
  EXPECT_TRUE(rig.perf().KitFor(128, 56).standIn);
  ExpectDistinctKits(rig, "SFX");
}

// The same two bars rendered from a fresh engine at each volume level.
std::vector<float> TakeAtLevel(int level) {
  EngineRig rig;
  rig.perf().SetMasterGrooveLevel(32);  // hard rock: the loudest pattern
  rig.perf().SetMasterVolume(MasterVolumeForLevel(level));
  rig.perf().PlaySegment(rig.rhythm(), 0);
  return rig.Render(2 * 96000).left;
}

TEST(Volume, LevelMappingIsSilenceForZeroElseFiftyTimesLevelMinus2500) {
  EXPECT_EQ(MasterVolumeForLevel(0), -10000);
  EXPECT_EQ(MasterVolumeForLevel(2), -2400);
  EXPECT_EQ(MasterVolumeForLevel(50), 0);
  EXPECT_EQ(MasterVolumeForLevel(52), 100);
  EXPECT_EQ(MasterVolumeForLevel(100), 2500);
}

TEST(Volume, LevelZeroIsSilenceAndFiftyTwoIsOneDecibelAboveFifty) {
  const auto at50 = TakeAtLevel(50);
  const auto at52 = TakeAtLevel(52);
  const auto at0 = TakeAtLevel(0);
  ASSERT_GT(Rms(at50), 0.005);
  EXPECT_EQ(Peak(at0), 0.0);
  EXPECT_NEAR(20 * std::log10(Rms(at52) / Rms(at50)), 1.0, 0.01);
}

TEST(Volume, TheLoudestLevelIsLouderButNeverClips) {
  const auto at50 = TakeAtLevel(50);
  const auto at100 = TakeAtLevel(100);
  EXPECT_GT(Rms(at100), 4 * Rms(at50));
  EXPECT_LE(Peak(at100), 0.8913);
}

TEST(Volume, AChangeWhilePlayingRampsWithinOneBlock) {
  EngineRig rig;
  rig.perf().SetMasterGrooveLevel(32);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  rig.Render(9600);
  rig.perf().SetMasterVolume(MasterVolumeForLevel(0));
  const Audio quiet = rig.Render(48000);
  EXPECT_EQ(Peak(quiet.left, 128), 0.0);
}

}  // namespace
}  // namespace quellwyn::accompaniment::testing
