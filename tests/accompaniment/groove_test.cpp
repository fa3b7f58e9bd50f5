// SPDX-License-Identifier: GPL-3.0-or-later
// Each entry of the rhythm list (groove level i × 8 + 1) plays its own pattern.

#include <gtest/gtest.h>

#include <cmath>

#include "accompaniment/drum_synth.h"
#include "engine_rig.h"

namespace quellwyn::accompaniment::testing {
namespace {

constexpr std::size_t kBar = 96000;  // one bar at 120 bpm, before the first note-off is due

// Bar `bar` of `pattern` played straight into a synth of its own, each hit from the block start
// nearest its exact time (the earlier one on a tie): what the engine should sound like.
std::vector<float> ReferenceBar(const PatternData& pattern, int bar = 0) {
  DrumSynth synth(FindSoundFontsFromEnvironment(), {0}, kRate);
  std::vector<float> out(kBar), right(kBar);
  std::size_t next = pattern.barFirst[std::size_t(bar)];
  for (std::size_t block = 0; block * 64 < kBar; ++block) {
    while (next < pattern.barFirst[std::size_t(bar) + 1]) {
      const double exact =
          (pattern.hits[next].tick - double(bar) * kTicksPerBar) * SamplesPerTick(120);
      if (std::size_t(std::max(0.0, std::ceil((exact - 32.0) / 64.0))) != block) break;
      synth.NoteOn(pattern.hits[next].key, pattern.hits[next].velocity);
      ++next;
    }
    synth.RenderBlock(out.data() + block * 64, right.data() + block * 64);
  }
  return out;
}

TEST(Groove, EachRhythmEntryPlaysItsOwnPattern) {
  EngineRig rig;
  const StyleData& style = *rig.style().Data();
  std::vector<std::vector<float>> references;
  for (const PatternData& p : style.patterns) references.push_back(ReferenceBar(p));

  for (int entry = 0; entry < 12; ++entry) {
    SCOPED_TRACE(style.patterns[std::size_t(entry)].name);
    rig.perf().Stop(rig.rhythm(), 0);
    rig.perf().SetMasterGrooveLevel(entry * 8 + 1);
    rig.Render(64 * 100);  // let the stop and the level take hold
    rig.perf().PlaySegment(rig.rhythm(), 0);
    const std::vector<float> bar = rig.Render(kBar).left;
    for (std::size_t other = 0; other < references.size(); ++other) {
      const double c = Correlation(bar, references[other]);
      if (other == std::size_t(entry)) {
        EXPECT_GT(c, 0.999) << "does not match its own pattern";
      } else {
        EXPECT_LT(c, 0.95) << "sounds like " << style.patterns[other].name;
      }
    }
  }
}

TEST(Groove, ALevelChangedWhilePlayingTakesOverAtTheNextBar) {
  EngineRig rig;
  const StyleData& style = *rig.style().Data();
  rig.perf().PlaySegment(rig.rhythm(), 0);
  rig.Render(kBar / 2);
  rig.perf().SetMasterGrooveLevel(88);  // segment level 1 + 88 = 89: World
  const std::vector<float> restOfBar = rig.Render(kBar / 2).left;
  const std::vector<float> secondBar = rig.Render(kBar).left;
  // The second half of bar 1 is still the Alternative pattern...
  const auto alt = ReferenceBar(style.PatternForGroove(1));
  EXPECT_GT(Correlation(restOfBar, std::vector<float>(alt.begin() + kBar / 2, alt.end())), 0.99);
  // ...and bar 2 plays the World groove (its own bar 2: patterns keep counting bars). The tail of
  // bar 1 rings into it, so it matches less than perfectly, but far better than Alternative.
  const PatternData& world = style.PatternForGroove(89);
  EXPECT_EQ(world.name, "WorldG2");
  const double asWorld = Correlation(secondBar, ReferenceBar(world, 1));
  const double asAlt = Correlation(secondBar, ReferenceBar(style.PatternForGroove(1), 1));
  EXPECT_GT(asWorld, 0.8);
  EXPECT_LT(asAlt, 0.5);
}

TEST(Groove, SegmentLevelPlusMasterLevelIsClampedToOneToHundred) {
  EngineRig rig;
  const StyleData& style = *rig.style().Data();
  for (int master : {-50, 150}) {
    rig.perf().Stop(rig.rhythm(), 0);
    rig.perf().SetMasterGrooveLevel(master);
    rig.Render(64 * 100);
    rig.perf().PlaySegment(rig.rhythm(), 0);
    const auto bar = rig.Render(kBar).left;
    const auto expected = ReferenceBar(style.PatternForGroove(master < 0 ? 1 : 100));
    EXPECT_GT(Correlation(bar, expected), 0.999) << master;
  }
}

}  // namespace
}  // namespace quellwyn::accompaniment::testing
