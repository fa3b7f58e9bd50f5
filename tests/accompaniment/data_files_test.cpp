// SPDX-License-Identifier: GPL-3.0-or-later
// The two data files as built into the program: what the accompaniment and the band list rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "accompaniment/data_file_installer.h"
#include "accompaniment/segment_file.h"
#include "accompaniment/style_file.h"

namespace quellwyn::accompaniment {
namespace {

// Checks the embedded style and segment files by parsing their raw bytes and comparing the results
// with fixed expectations. The fixture reloads and reparses both files before each test, so no
// test sees another's state. One test looks at the raw RIFF headers; the others read the parsed
// style and segment, which must also agree with each other on the style's identity. This helper
// gives the parsers a view that owns nothing, so the byte array behind it has to outlive the view.
std::span<const std::uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

class DataFiles : public ::testing::Test {
 protected:
  // A DataFileFault thrown by either parser fails the test here, before its body runs.
  void SetUp() override {
    styleBytes = EmbeddedDataFile("Dsty.X");
    segmentBytes = EmbeddedDataFile("Dsgt.X");
    style = ParseStyleFile(Bytes(styleBytes));
    segment = ParseSegmentFile(Bytes(segmentBytes));
  }
  // Returns a reference into the fixture's style, so it stays valid only for the current test. The
  // name must match exactly.
  const PatternData& Pattern(const std::string& name) {
    auto it = std::find_if(style.patterns.begin(), style.patterns.end(),
                           [&](const PatternData& p) { return p.name == name; });
    EXPECT_NE(it, style.patterns.end()) << name;
    return *it;
  }

  QByteArray styleBytes, segmentBytes;
  StyleData style;
  SegmentData segment;
};

TEST_F(DataFiles, AreRiffFilesOfTheirForms) {
  // The form id occupies bytes 8 to 11, after the RIFF id and a four-byte size, so 12 bytes are
  // the least that can be checked.
  ASSERT_GE(styleBytes.size(), 12);
  ASSERT_GE(segmentBytes.size(), 12);
  EXPECT_EQ(styleBytes.left(4), "RIFF");
  EXPECT_EQ(styleBytes.mid(8, 4), "DMST");
  EXPECT_EQ(segmentBytes.left(4), "RIFF");
  EXPECT_EQ(segmentBytes.mid(8, 4), "DMSG");
}

TEST_F(DataFiles, StyleIsDrumsInFourFourAt120WithTheSevenBandsInFileOrder) {
  EXPECT_EQ(style.name, "Drums!");
  EXPECT_EQ(style.beatsPerBar, 4);
  EXPECT_EQ(style.beatUnit, 4);
  EXPECT_DOUBLE_EQ(style.tempo, 120.0);
  // Order matters as well as content: callers that list bands from the last index down to 0 rely
  // on this being the reverse of what they see.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Standard", 0}, {"Room", 8},       {"Power", 16}, {"Electronic", 24},
      {"Jazz", 32},    {"Orchestra", 48}, {"SFX", 56}};
  ASSERT_EQ(style.bands.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(style.bands[i].name, expected[i].first);
    EXPECT_EQ(style.bands[i].bank, 128);
    EXPECT_EQ(style.bands[i].program, expected[i].second);
  }
}

TEST_F(DataFiles, PatternsHaveTheirNamesAndGrooveRanges) {
  struct Row {
    const char* name;
    int low, high, styEntryLevel;
  };
  const Row table[] = {
      {"AltG2", 1, 7, 1},      {"BluesG2", 8, 15, 9},      {"CountryG2", 16, 23, 17},
      {"DanceG2", 24, 31, 25}, {"HardRockG2", 32, 39, 33}, {"HipHopG2", 40, 47, 41},
      {"JazzG2", 48, 55, 49},  {"LatinG2", 56, 63, 57},    {"R&BG2", 64, 71, 65},
      {"RapG2", 72, 79, 73},   {"SoftRockG2", 80, 87, 81}, {"WorldG2", 88, 100, 89}};
  // Stops the test on a wrong count, because the loop below indexes both lists together.
  ASSERT_EQ(style.patterns.size(), std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(style.patterns[i].name, table[i].name);
    EXPECT_EQ(style.patterns[i].grooveLow, table[i].low);
    EXPECT_EQ(style.patterns[i].grooveHigh, table[i].high);
    EXPECT_EQ(style.PatternForGroove(table[i].styEntryLevel).name, table[i].name);
  }
  // The ranges meet without gaps, so even the edges must resolve: level 87 belongs to SoftRockG2
  // and 88 to WorldG2.
  for (int level = 1; level <= 100; ++level) {
    const PatternData& p = style.PatternForGroove(level);
    EXPECT_TRUE(level >= p.grooveLow && level <= p.grooveHigh) << level;
  }
}

TEST_F(DataFiles, SegmentIsDrumsFor999BarsAtGrooveOneWithStandardAndTheStylesIdentity) {
  EXPECT_EQ(segment.name, "Drums!");
  EXPECT_EQ(segment.bars, 999);
  // A 4/4 bar is 4 × 768 = 3072 ticks, giving 3,068,928 ticks in total.
  EXPECT_EQ(segment.LengthTicks(), 999LL * 3072);
  EXPECT_EQ(segment.GrooveAt(0), 1);
  EXPECT_EQ(segment.bandName, "Standard");
  // Loading a segment depends on this match; an altered identity in the segment file makes the
  // load fail.
  EXPECT_EQ(segment.styleGuid, style.guid);
}

// Grooves a drummer would recognise: several bars with a variation or fill, accents, swing where
// the genre swings and straight time where it does not, and no two alike.
TEST_F(DataFiles, GroovesAreVariedAccentedAndSwingWhereTheGenreSwings) {
  std::set<std::vector<std::pair<std::uint32_t, int>>> distinct;
  for (const PatternData& p : style.patterns) {
    SCOPED_TRACE(p.name);
    EXPECT_GE(p.bars, 2);
    // Identical bars collapse into one entry, so a size of at least 2 proves variation. Velocity
    // is left out, so a change of accent alone does not count.
    std::set<std::vector<std::pair<std::uint32_t, int>>> bars;
    for (int bar = 0; bar < p.bars; ++bar) {
      std::vector<std::pair<std::uint32_t, int>> content;
      // barFirst[bar + 1] is the exclusive end of the bar, so the array needs one entry more than
      // there are bars.
      for (auto i = p.barFirst[bar]; i < p.barFirst[bar + 1]; ++i) {
        // Ticks are made relative to the bar; otherwise the same figure in two bars would look
        // different.
        content.emplace_back(p.hits[i].tick - bar * kTicksPerBar, p.hits[i].key);
      }
      EXPECT_FALSE(content.empty());
      bars.insert(content);
    }
    EXPECT_GE(bars.size(), 2u) << "every bar the same: no variation or fill";
    std::set<int> velocities;
    for (const DrumHit& h : p.hits) velocities.insert(h.velocity);
    EXPECT_GE(velocities.size(), 3u) << "no accents";
    std::vector<std::pair<std::uint32_t, int>> all;
    for (const DrumHit& h : p.hits) all.emplace_back(h.tick, h.key);
    // The set outlives the loop over patterns, so insertion fails when an earlier pattern has the
    // same ticks and keys.
    EXPECT_TRUE(distinct.insert(all).second) << "same hits as another pattern";
  }
  // Counts hits off a grid of 96 ticks, an eighth of a quarter note. A straight sixteenth at 192
  // leaves remainder 0, while a triplet eighth at 256 leaves 64.
  auto offStraightGrid = [](const PatternData& p) {
    return std::count_if(p.hits.begin(), p.hits.end(),
                         [](const DrumHit& h) { return h.tick % 96 != 0; });
  };
  // One hit off the grid is enough to count as swing, whereas the straight patterns below may have
  // none.
  for (const char* swung : {"BluesG2", "JazzG2", "HipHopG2", "R&BG2", "WorldG2"}) {
    EXPECT_GT(offStraightGrid(Pattern(swung)), 0) << swung << " does not swing";
  }
  for (const char* straight :
       {"AltG2", "CountryG2", "DanceG2", "HardRockG2", "RapG2", "SoftRockG2", "LatinG2"}) {
    EXPECT_EQ(offStraightGrid(Pattern(straight)), 0) << straight << " should be straight";
  }
}

}  // namespace
}  // namespace quellwyn::accompaniment
