// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/hand_study.h"
#include "study/numeric_text.h"
#include "study/study_quiz.h"

#include <gtest/gtest.h>

namespace quellwyn::study {
namespace {

// Checks with tables how typed text becomes a number, how an answer is judged, and which picture a
// key gets in each hand study. The tables favour the edges: text without a number, an empty
// answer, and the keys on both sides of each staff's range.
TEST(NumericValue, ReadsLeadingNumber) {
  struct Row {
    const char* text;
    int value;
  };
  // Leading spaces and a sign are accepted and reading stops at the first other character, so
  // "12ab" gives 12. Text that does not start with a number gives 0.
  const Row rows[] = {{"", 0},    {"GO", 0}, {"39", 39}, {" 7", 7}, {"12ab", 12},
                      {"-3", -3}, {"+5", 5}, {"x5", 0},  {"0", 0},  {"87", 87}};
  for (const Row& r : rows) EXPECT_EQ(NumericValue(QString::fromLatin1(r.text)), r.value) << r.text;
}

TEST(Judge, MarksOneKeyAndSaysTheVerdict) {
  struct Case {
    const char* name;
    const char* item;
    const char* answerText;
    bool right;
    int expected;
    int answer;
    int markedKey;
    QRgb markColor;
    const char* verdict;
  };
  // The marked key equals the expected one in every row, since a right answer plays that very key.
  // Only the colour and the verdict tell the cases apart.
  const Case cases[] = {
      {"a right answer marks the played key green", "A39", "39", true, 39, 39, 39, qRgb(0, 255, 0),
       "正 确"},
      {"a wrong answer marks the expected key red", "B41", "40", false, 41, 40, 41, qRgb(255, 0, 0),
       "错 误"},
      {"an empty answer counts as 0 and is wrong", "22", "", false, 22, 0, 22, qRgb(255, 0, 0),
       "错 误"},
  };
  for (const Case& c : cases) {
    const Judgement j = Judge(QString::fromUtf8(c.item), QString::fromUtf8(c.answerText));
    EXPECT_EQ(j.right, c.right) << c.name;
    EXPECT_EQ(j.expected, c.expected) << c.name;
    EXPECT_EQ(j.answer, c.answer) << c.name;
    EXPECT_EQ(j.markedKey, c.markedKey) << c.name;
    EXPECT_EQ(j.markColor, c.markColor) << c.name;
    EXPECT_EQ(j.verdict, QString::fromUtf8(c.verdict)) << c.name;
  }
}

TEST(HandStudy, PictureStepRanges) {
  using K = PictureStep::Kind;
  using H = HandStudy;
  struct Row {
    HandStudy study;
    int key;
    K kind;
    Clef clef;
  };
  // The bass range is 15 to 46 and the treble range 31 to 68. Key 40 lies in both, so there the
  // study alone decides the clef.
  const Row rows[] = {
      {H::kBass, 40, K::kStaff, Clef::kBass},     {H::kBass, 50, K::kIdle, Clef::kBass},
      {H::kBass, 14, K::kIdle, Clef::kBass},      {H::kBass, 15, K::kStaff, Clef::kBass},
      {H::kBass, 46, K::kStaff, Clef::kBass},     {H::kBass, 47, K::kIdle, Clef::kBass},
      {H::kTreble, 40, K::kStaff, Clef::kTreble}, {H::kTreble, 20, K::kIdle, Clef::kTreble},
      {H::kTreble, 30, K::kIdle, Clef::kTreble},  {H::kTreble, 31, K::kStaff, Clef::kTreble},
      {H::kTreble, 68, K::kStaff, Clef::kTreble}, {H::kTreble, 69, K::kIdle, Clef::kTreble},
      {H::kOff, 40, K::kUnchanged, Clef::kBass},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "study " << static_cast<int>(r.study) << " key " << r.key);
    const PictureStep step = HandStudyPictureStep(r.study, r.key);
    EXPECT_EQ(step.kind, r.kind);
    // The clef in the other rows is only a filler, so clef and index are compared for staff steps
    // alone.
    if (r.kind == K::kStaff) {
      EXPECT_EQ(step.clef, r.clef);
      EXPECT_EQ(step.index, r.key);
    }
  }
}

}  // namespace
}  // namespace quellwyn::study
