// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as the style or segment file "Dsty.X" / "Dsgt.X". They go through the readers the loader
// calls, and whatever the readers accept is checked against what the engine relies on and then
// played on the engine core for a few bars, paired with the built-in segment or style. A damaged
// file may only be refused with a DataFileFault.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "accompaniment/data_file_installer.h"
#include "accompaniment/engine_core.h"
#include "accompaniment/music_error.h"
#include "accompaniment/music_objects.h"
#include "accompaniment/segment_file.h"
#include "accompaniment/style_file.h"
#include "fuzz_check.h"

namespace quellwyn::accompaniment {
namespace {

constexpr double kSampleRate = 48000;
// At the top tempo a bar lasts 90 blocks: every fuzzed segment or style plays for up to 8 bars.
constexpr int kMaxBlocks = 8 * 90;

std::span<const std::uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

// Built once: a silent synth (no SoundFont, so every hit still runs through the sequencer) and
// the built-in style and segment that a fuzzed file plays against.
struct Partners {
  DrumSynth synth{SoundFontSet{}, {}, kSampleRate};
  std::shared_ptr<const StyleData> style =
      std::make_shared<const StyleData>(ParseStyleFile(Bytes(EmbeddedDataFile("Dsty.X"))));
  std::shared_ptr<const SegmentData> segment =
      std::make_shared<const SegmentData>(ParseSegmentFile(Bytes(EmbeddedDataFile("Dsgt.X"))));
};

const Partners& GetPartners() {
  static const Partners* partners = new Partners();
  return *partners;
}

void CheckStyle(const StyleData& style) {
  FUZZ_CHECK(!style.bands.empty() && !style.patterns.empty());
  FUZZ_CHECK(std::isfinite(style.tempo) && style.tempo > 0);
  for (const PatternData& pattern : style.patterns) {
    FUZZ_CHECK(pattern.bars >= 1);
    FUZZ_CHECK(pattern.grooveLow >= 1 && pattern.grooveLow <= pattern.grooveHigh &&
               pattern.grooveHigh <= 100);
    FUZZ_CHECK(pattern.barFirst.size() == std::size_t(pattern.bars) + 1);
    FUZZ_CHECK(pattern.barFirst.front() == 0 && pattern.barFirst.back() == pattern.hits.size());
    FUZZ_CHECK(std::is_sorted(pattern.barFirst.begin(), pattern.barFirst.end()));
    const std::uint32_t length = std::uint32_t(pattern.bars) * kTicksPerBar;
    for (std::size_t i = 0; i < pattern.hits.size(); ++i) {
      const DrumHit& hit = pattern.hits[i];
      FUZZ_CHECK(hit.tick < length && hit.key <= 127 && hit.velocity >= 1 && hit.velocity <= 127);
      FUZZ_CHECK(i == 0 || pattern.hits[i - 1].tick <= hit.tick);
    }
  }
  for (int level = 1; level <= 100; ++level) {
    const PatternData* chosen = &style.PatternForGroove(level);
    FUZZ_CHECK(chosen >= style.patterns.data() &&
               chosen < style.patterns.data() + style.patterns.size());
  }
}

void CheckSegment(const SegmentData& segment) {
  FUZZ_CHECK(segment.bars >= 1 && segment.LengthTicks() > 0);
  for (std::size_t i = 0; i < segment.grooves.size(); ++i) {
    FUZZ_CHECK(segment.grooves[i].level >= 1 && segment.grooves[i].level <= 100);
    FUZZ_CHECK(i == 0 || segment.grooves[i - 1].tick <= segment.grooves[i].tick);
  }
  for (std::int64_t bar = 0; bar < std::min(segment.bars, 64); ++bar) {
    const int level = segment.GrooveAt(bar * kTicksPerBar);
    FUZZ_CHECK(level >= 0 && level <= 100);
  }
}

// The objects the program builds from the loaded data: names, bands, the band a segment applies.
void UseObjects(const std::shared_ptr<const StyleData>& styleData,
                const std::shared_ptr<const SegmentData>& segmentData) {
  const Style style(styleData);
  style.Name();
  for (int i = style.GetBandCount() - 1; i >= 0; --i) {
    const std::shared_ptr<Band> band = style.GetBand(style.GetBandName(i));
    FUZZ_CHECK(band->Bank() >= 0 && band->Program() >= 0 && band->Program() <= 127);
    FUZZ_CHECK(band->CreateSegment()->BandToApply() != nullptr);
  }
  const std::shared_ptr<Segment> rhythm = Segment::Rhythm(segmentData, styleData);
  rhythm->Name();
  if (const BandData* band = rhythm->BandToApply()) FUZZ_CHECK(band->name == segmentData->bandName);
}

void Play(const Partners& partners, const SegmentData& segment, const StyleData& style) {
  auto core = std::make_unique<EngineCore>(const_cast<DrumSynth&>(partners.synth), kSampleRate,
                                           style.tempo);
  EngineCommand tempo;
  tempo.type = EngineCommand::Type::Tempo;
  tempo.value = MusicClock::kMaxTempo;
  FUZZ_CHECK(core->Post(tempo));
  EngineCommand play;
  play.type = EngineCommand::Type::PlayPrimary;
  play.segment = &segment;
  play.style = &style;
  FUZZ_CHECK(core->Post(play));
  std::array<float, DrumSynth::kBlock> left{}, right{};
  for (int block = 0; block < kMaxBlocks; ++block) {
    core->Render(left.data(), right.data(), DrumSynth::kBlock);
    if (block > 0 && !core->Playing()) break;
  }
  FUZZ_CHECK(core->MusicTime() >= 0);
}

}  // namespace
}  // namespace quellwyn::accompaniment

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::accompaniment;
  const Partners& partners = GetPartners();
  const std::span<const std::uint8_t> file(data, size);
  try {
    auto style = std::make_shared<const StyleData>(ParseStyleFile(file));
    CheckStyle(*style);
    UseObjects(style, partners.segment);
    Play(partners, *partners.segment, *style);
  } catch (const DataFileFault&) {
  }
  try {
    auto segment = std::make_shared<const SegmentData>(ParseSegmentFile(file));
    CheckSegment(*segment);
    UseObjects(partners.style, segment);
    Play(partners, *segment, *partners.style);
  } catch (const DataFileFault&) {
  }
  return 0;
}
