// SPDX-License-Identifier: GPL-3.0-or-later
// The accompaniment reads only the drum kits of the General MIDI font: the subset must offer
// exactly the chosen presets, sound exactly like the whole font, and refuse any file it cannot
// lay a new preset table over.

#include <gtest/gtest.h>

#include <fluidsynth.h>
#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <tuple>
#include <vector>

#include "accompaniment/performance.h"
#include "accompaniment/soundfont_lookup.h"
#include "accompaniment/soundfont_subset.h"

namespace quellwyn::accompaniment {
namespace {

using Preset = std::tuple<int, int, std::string>;  // bank, program, name

class Synth {
 public:
  explicit Synth(bool subsets) {
    settings_ = new_fluid_settings();
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    synth_ = new_fluid_synth(settings_);
    if (subsets) fluid_synth_add_sfloader(synth_, NewSoundFontSubsetLoader(settings_));
  }
  ~Synth() {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  int Load(const std::string& name) {
    return fontId_ = fluid_synth_sfload(synth_, name.c_str(), 0);
  }

  std::set<Preset> Presets() const {
    std::set<Preset> presets;
    fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, fontId_);
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* p = fluid_sfont_iteration_next(font)) {
      presets.emplace(fluid_preset_get_banknum(p), fluid_preset_get_num(p),
                      fluid_preset_get_name(p));
    }
    return presets;
  }

  // Half a second of one hit on `program`'s kit.
  std::vector<float> Hit(int program, int key) {
    fluid_synth_program_select(synth_, 9, fontId_, 128, program);
    fluid_synth_noteon(synth_, 9, key, 110);
    std::vector<float> left(24000), right(24000);
    fluid_synth_write_float(synth_, 24000, left.data(), 0, 1, right.data(), 0, 1);
    return left;
  }

 private:
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
  int fontId_ = -1;
};

bool DrumBank(int bank, int) {
  return bank == 128;
}

TEST(SoundFontSubset, OffersExactlyTheChosenPresetsAndSoundsLikeTheWholeFont) {
  const std::string font = FindSoundFontsFromEnvironment().main;
  ASSERT_FALSE(font.empty());
  ASSERT_TRUE(RegisterSoundFontSubset(font, DrumBank));

  Synth whole(false), drums(true);
  ASSERT_GE(whole.Load(font), 0);
  ASSERT_GE(drums.Load(font), 0);
  std::set<Preset> kits;
  for (const Preset& p : whole.Presets())
    if (std::get<0>(p) == 128) kits.insert(p);
  ASSERT_FALSE(kits.empty());
  EXPECT_EQ(drums.Presets(), kits);

  // Same samples read from the same places: the output is identical to the last bit.
  for (const auto& [program, key] : {std::pair{0, 36}, {0, 42}, {8, 38}, {24, 49}})
    EXPECT_EQ(drums.Hit(program, key), whole.Hit(program, key)) << program << "/" << key;
}

// The accompaniment's synth really reads the subset, with its extra fonts loaded as well.
TEST(SoundFontSubset, TheAccompanimentsSynthReadsOnlyKitsAndStandInsOfTheMainFont) {
  const SoundFontSet fonts = FindSoundFontsFromEnvironment();
  ASSERT_FALSE(fonts.main.empty());
  const auto synth = LoadDrumSynth(fonts);
  ASSERT_TRUE(synth->HasSound());
  EXPECT_TRUE(synth->MainFontHas(128, 0));
  EXPECT_TRUE(synth->MainFontHas(0, 115));  // a melodic stand-in
  EXPECT_FALSE(synth->MainFontHas(0, 0)) << "the piano presets were read too";
}

TEST(SoundFontSubset, RefusesFilesItCannotReadAndLeavesThemToTheWholeLoad) {
  const std::string font = FindSoundFontsFromEnvironment().main;
  ASSERT_FALSE(font.empty());
  QTemporaryDir dir;
  QFile source(QString::fromStdString(font));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  const qsizetype phdr = bytes.lastIndexOf("phdr");
  ASSERT_GT(phdr, 0);

  auto write = [&](const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(content);
    return path.toStdString();
  };
  QByteArray badBag = bytes;
  badBag[phdr + 8 + 24] = char(0xFF);  // the first preset's zones start past the table
  badBag[phdr + 8 + 25] = char(0xFF);
  // The preset tables, and with them the file, claim a gigabyte more than there is.
  QByteArray longRiff = bytes;
  longRiff[7] = char(longRiff[7] + 0x40);
  longRiff[phdr - 12 + 7] = char(longRiff[phdr - 12 + 7] + 0x40);

  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing file", dir.filePath("none.sf2").toStdString()},
      {"not a SoundFont", write("text.sf2", "RIFF\x04\0\0\0WAVE")},
      {"cut inside the preset tables", write("cut.sf2", bytes.left(phdr + 100))},
      {"zones out of range", write("bag.sf2", badBag)},
      {"a size past the end of the file", write("long.sf2", longRiff)},
  };
  for (const auto& c : cases) EXPECT_FALSE(RegisterSoundFontSubset(c.path, DrumBank)) << c.what;
}

}  // namespace
}  // namespace quellwyn::accompaniment
