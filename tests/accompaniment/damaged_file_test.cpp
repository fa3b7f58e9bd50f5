// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged data files must fail to load with a report that names the file and the remedy, and
// never crash or read past the data.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <random>

#include "accompaniment/data_file_installer.h"
#include "accompaniment/music_engine.h"
#include "accompaniment/segment_file.h"
#include "accompaniment/style_file.h"

namespace quellwyn::accompaniment {
namespace {

using Damage = std::function<void(QByteArray&)>;

void PutU32(QByteArray& b, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Offset of the first chunk header with this id (searching the raw bytes is enough here).
int ChunkAt(const QByteArray& b, const char* id) {
  const int at = int(b.indexOf(id));
  EXPECT_GE(at, 0) << id;
  return at;
}

struct Case {
  const char* name;
  const char* file;  // which file is damaged
  Damage damage;
};

class DamagedFile : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedFile, FailsToLoadWithAReportNamingTheFileAndTheRemedy) {
  const Case& c = GetParam();
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  ASSERT_TRUE(InstallDataFiles(folder).Ok());
  const QString path = folder + c.file;
  QByteArray bytes = EmbeddedDataFile(c.file);
  c.damage(bytes);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  Loader loader;
  try {
    loader.LoadStyle(folder + "Dsty.X");
    loader.LoadSegment(folder + "Dsgt.X");
    FAIL() << "a damaged " << c.file << " loaded";
  } catch (const MusicEngineError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("删除这个文件"), std::string::npos) << message;
    EXPECT_NE(message.find("下次启动"), std::string::npos) << message;
  }
}

const Case kCases[] = {
    {"StyleEmpty", "Dsty.X", [](QByteArray& b) { b.clear(); }},
    {"StyleElevenBytes", "Dsty.X", [](QByteArray& b) { b.truncate(11); }},
    {"StyleHeaderOnly", "Dsty.X", [](QByteArray& b) { b.truncate(12); }},
    {"StyleTruncatedMidChunk", "Dsty.X", [](QByteArray& b) { b.truncate(100); }},
    {"StyleTruncatedByHalf", "Dsty.X", [](QByteArray& b) { b.truncate(b.size() / 2); }},
    {"StyleLastByteMissing", "Dsty.X", [](QByteArray& b) { b.chop(1); }},
    {"StyleTrailingBytes", "Dsty.X", [](QByteArray& b) { b.append("garbage"); }},
    {"StyleNotRiff", "Dsty.X", [](QByteArray& b) { b.replace(0, 4, "RIFX"); }},
    {"StyleWrongForm", "Dsty.X", [](QByteArray& b) { b.replace(8, 4, "DMSG"); }},
    {"StyleRiffSizeHuge", "Dsty.X", [](QByteArray& b) { PutU32(b, 4, 0xFFFFFFFFu); }},
    {"StyleRiffSizeTiny", "Dsty.X", [](QByteArray& b) { PutU32(b, 4, 2); }},
    {"StyleHeaderSizePastEnd", "Dsty.X",
     [](QByteArray& b) { PutU32(b, ChunkAt(b, "styh") + 4, 0x7FFFFFF0u); }},
    {"StyleHeaderTooShort", "Dsty.X",
     [](QByteArray& b) {
       // A header of 4 bytes followed by what used to be its content, read as chunks.
       PutU32(b, ChunkAt(b, "styh") + 4, 4);
     }},
    {"StyleBandListSizePastParent", "Dsty.X",
     [](QByteArray& b) { PutU32(b, ChunkAt(b, "bnds") - 4, 0x00100000u); }},
    {"StyleNoteChunkMisaligned", "Dsty.X",
     [](QByteArray& b) { PutU32(b, ChunkAt(b, "note") + 4, 7); }},
    {"StyleUnknownVersion", "Dsty.X", [](QByteArray& b) { PutU32(b, ChunkAt(b, "styh") + 8, 9); }},
    {"StyleGrooveRangeReversed", "Dsty.X",
     [](QByteArray& b) {
       const int at = ChunkAt(b, "pth ") + 8;
       b[at] = char(50);
       b[at + 1] = char(10);
     }},
    {"StyleNoteKeyOutOfRange", "Dsty.X",
     [](QByteArray& b) { b[ChunkAt(b, "note") + 8 + 4] = char(200); }},
    {"StyleNotePastPatternEnd", "Dsty.X",
     [](QByteArray& b) { PutU32(b, ChunkAt(b, "note") + 8, 0x00FFFFFFu); }},
    {"StyleMissingHeader", "Dsty.X",
     [](QByteArray& b) { b.replace(ChunkAt(b, "styh"), 4, "xxxx"); }},
    // A name that is not UTF-8 would be listed but could never be looked up again by that name.
    {"StyleBandNameNotUtf8", "Dsty.X",
     [](QByteArray& b) { b[ChunkAt(b, "band") + 8 + 5] = char(0xE9); }},
    {"StyleNameTruncatedUtf8", "Dsty.X",
     [](QByteArray& b) { b[ChunkAt(b, "name") + 8 + 5] = char(0xC3); }},
    {"SegmentTruncated", "Dsgt.X", [](QByteArray& b) { b.truncate(40); }},
    {"SegmentLastByteMissing", "Dsgt.X", [](QByteArray& b) { b.chop(1); }},
    {"SegmentWrongForm", "Dsgt.X", [](QByteArray& b) { b.replace(8, 4, "DMST"); }},
    {"SegmentTrackListSizePastEnd", "Dsgt.X",
     [](QByteArray& b) { PutU32(b, ChunkAt(b, "trks") - 4, 0xFFFFFF00u); }},
    {"SegmentZeroBars", "Dsgt.X", [](QByteArray& b) { PutU32(b, ChunkAt(b, "segh") + 8 + 20, 0); }},
    {"SegmentGrooveOutOfRange", "Dsgt.X",
     [](QByteArray& b) { b[ChunkAt(b, "cmdt") + 8 + 5] = char(0); }},
    {"SegmentStyleTrackShort", "Dsgt.X",
     [](QByteArray& b) { PutU32(b, ChunkAt(b, "styt") + 4, 6); }},
    {"SegmentBandNameOverlong", "Dsgt.X",
     [](QByteArray& b) {
       const int at = ChunkAt(b, "bndt") + 8 + 4;
       b[at] = char(0xC1);  // "A" written in two bytes
       b[at + 1] = char(0x81);
     }},
    {"SegmentNoStyleTrack", "Dsgt.X",
     [](QByteArray& b) { b.replace(ChunkAt(b, "styt"), 4, "xxxx"); }},
    {"SegmentUnknownStyleIdentity", "Dsgt.X",
     [](QByteArray& b) {
       const int at = ChunkAt(b, "styt") + 8 + 4;
       b[at] = char(b[at] ^ 0x5A);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, DamagedFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                           return test.param.name;
                         });

// The other side of the UTF-8 check: names in two-, three- and four-byte UTF-8 load, are listed
// as that text, and the band is found again by the listed name.
TEST(DataFileNames, WellFormedUtf8NamesLoadAndAreFoundAgainByName) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  QByteArray bytes = EmbeddedDataFile("Dsty.X");
  // Same byte lengths as the names they replace, so no chunk size changes.
  const QByteArray styleName =
      "\xC3\xA9\xE9\xBC\x93"
      "a";  // "é鼓a" for "Drums!"
  const QByteArray bandName =
      "\xE9\xBC\x93\xF0\x9F\xA5\x81"
      "a";  // "鼓🥁a" for "Standard"
  const int styleAt = ChunkAt(bytes, "name") + 8;
  ASSERT_EQ(bytes.mid(styleAt, 6), "Drums!");
  bytes.replace(styleAt, 6, styleName);
  const int bandAt = ChunkAt(bytes, "band") + 8 + 4;
  ASSERT_EQ(bytes.mid(bandAt, 8), "Standard");
  bytes.replace(bandAt, 8, bandName);
  {
    QFile f(folder + "Dsty.X");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  Loader loader;
  const auto style = loader.LoadStyle(folder + "Dsty.X");
  EXPECT_EQ(style->Name(), QString::fromUtf8(styleName));
  const QString listed = style->GetBandName(style->GetBandCount() - 1);  // the first in the file
  EXPECT_EQ(listed, QString::fromUtf8(bandName));
  EXPECT_EQ(style->GetBand(listed)->Program(), 0);
}

// Random damage: every variant either reads or throws the reader's own fault; nothing else may
// happen (a crash or an out-of-bounds read would end or poison the test).
TEST(DamagedFileFuzz, RandomByteDamageOnlyEverThrowsDataFileFault) {
  std::mt19937 random(20261212);
  for (const char* name : {"Dsty.X", "Dsgt.X"}) {
    const QByteArray good = EmbeddedDataFile(name);
    int faults = 0;
    for (int round = 0; round < 3000; ++round) {
      QByteArray bytes = good;
      const int changes = 1 + int(random() % 4);
      for (int i = 0; i < changes; ++i) {
        bytes[int(random() % std::uint32_t(bytes.size()))] = char(random() & 0xFF);
      }
      if (random() % 5 == 0) bytes.truncate(int(random() % std::uint32_t(bytes.size())));
      // A copy of exactly the file's size, so a sanitizer would see any read past the end.
      std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
      try {
        if (std::string(name) == "Dsty.X") {
          ParseStyleFile(exact);
        } else {
          ParseSegmentFile(exact);
        }
      } catch (const DataFileFault&) {
        ++faults;
      }
    }
    EXPECT_GT(faults, 1000) << name;  // most damage must be noticed
  }
}

}  // namespace
}  // namespace quellwyn::accompaniment
