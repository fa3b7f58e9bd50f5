// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/instrument_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <array>

namespace quellwyn::midi {
namespace {

// The item texts as data, one per line in program order.
QStringList ListFromDataFile() {
  // The path is a string literal supplied by the build, as QStringLiteral accepts nothing else.
  QFile file(QStringLiteral(QUELLWYN_INSTRUMENT_NAMES_FILE));
  // A file that cannot be opened gives an empty list, which the size check in the test turns into
  // a failure.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  // A final newline leaves one empty piece after the split: "a\nb\n" gives a, b and an empty text.
  // Only that one is dropped, so blank lines elsewhere still count as programs.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

TEST(InstrumentNames, AllTextsMatchTheList) {
  const QStringList expected = ListFromDataFile();
  // Both size checks are fatal because the loop indexes the two lists by program.
  ASSERT_EQ(expected.size(), kInstrumentCount);
  const QStringList names = InstrumentNames();
  ASSERT_EQ(names.size(), kInstrumentCount);
  for (int program = 0; program < kInstrumentCount; ++program) {
    EXPECT_EQ(names[program], expected[program]) << program;
    EXPECT_EQ(InstrumentName(program), expected[program]) << program;
  }
}

TEST(InstrumentNames, NoTextOutsideTheProgramRange) {
  EXPECT_TRUE(InstrumentName(-1).isEmpty());
  EXPECT_TRUE(InstrumentName(128).isEmpty());
}

struct Family {
  const char* name;
  // Characters in the English field, padding included; the Chinese name starts at this index.
  int englishWidth;
};

// Eight programs a family.
const std::array<Family, 16> kFamilies = {{
    {"钢琴", 22},
    {"打击乐器", 14},
    {"风琴", 35},
    {"吉他", 24},
    {"贝司", 30},
    {"弦乐", 18},
    {"合奏合唱", 28},
    {"铜管", 14},
    {"簧管", 28},
    {"箫笛", 15},
    {"合成主音", 22},
    {"合成音色", 34},
    {"合成效果", 27},
    {"民间乐器", 9},
    {"打击乐器", 19},
    {"声音效果", 29},
}};

// Family four characters wide, em dash, English name padded to the family's width, Chinese name.
TEST(InstrumentNames, FamilyDashAndPaddedEnglishField) {
  for (int program = 0; program < kInstrumentCount; ++program) {
    SCOPED_TRACE(program);
    // Integer division picks the family: programs 8 to 15 all give 1.
    const Family& family = kFamilies[static_cast<std::size_t>(program / 8)];
    const QString name = InstrumentName(program);
    const QStringList parts = name.split(QChar(0x2014));
    // Exactly two parts also means that neither the family nor the names contain an em dash.
    ASSERT_EQ(parts.size(), 2);

    const QString familyName = QString::fromUtf8(family.name);
    // A two-character family is spread with four spaces, giving six characters in the string;
    // longer names stand unchanged.
    const QString expectedFamily =
        familyName.size() == 2 ? familyName.left(1) + QStringLiteral("    ") + familyName.mid(1)
                               : familyName;
    EXPECT_EQ(parts[0], expectedFamily);

    const QString rest = parts[1];
    // Strictly longer, so that the character just after the field exists when it is read below.
    ASSERT_GT(rest.size(), family.englishWidth);
    const QString english = rest.left(family.englishWidth);
    for (QChar c : english)
      EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << english.toStdString();
    EXPECT_NE(english.front(), u' ');
    EXPECT_EQ(english.back(), u' ') << "the longest name of a family still has a space after it";
    const QChar firstChinese = rest.at(family.englishWidth);
    EXPECT_GE(firstChinese.unicode(), 0x80) << "the Chinese name follows the padded field at once";
  }
}

}  // namespace
}  // namespace quellwyn::midi
