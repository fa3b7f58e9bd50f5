#include "study/hand_study.h"
#include "study/numeric_text.h"
#include "study/study_quiz.h"

#include <gtest/gtest.h>

namespace quellwyn::study {
namespace {

TEST(NumericValue, ReadsLeadingNumber) {
  struct Row {
    const char* text;
    int value;
  };
  const Row rows[] = {{"", 0},    {"GO", 0}, {"39", 39}, {" 7", 7}, {"12ab", 12},
                      {"-3", -3}, {"+5", 5}, {"x5", 0},  {"0", 0},  {"87", 87}};
  for (const Row& r : rows) EXPECT_EQ(NumericValue(QString::fromLatin1(r.text)), r.value) << r.text;
}

TEST(Judge, RightAnswerMarksThePlayedKeyGreen) {
  const Judgement j = Judge("A39", "39");
  EXPECT_TRUE(j.right);
  EXPECT_EQ(j.expected, 39);
  EXPECT_EQ(j.markedKey, 39);
  EXPECT_EQ(j.markColor, 0x00FF00u);
  EXPECT_EQ(j.verdict, "正 确");
}

TEST(Judge, WrongAnswerMarksTheExpectedKeyRed) {
  const Judgement j = Judge("B41", "40");
  EXPECT_FALSE(j.right);
  EXPECT_EQ(j.expected, 41);
  EXPECT_EQ(j.answer, 40);
  EXPECT_EQ(j.markedKey, 41);
  EXPECT_EQ(j.markColor, 0x0000FFu);
  EXPECT_EQ(j.verdict, "错 误");
}

TEST(Judge, EmptyAnswerCountsAsZeroAndIsWrong) {
  const Judgement j = Judge("22", "");
  EXPECT_FALSE(j.right);
  EXPECT_EQ(j.answer, 0);
  EXPECT_EQ(j.markedKey, 22);
}

TEST(HandStudy, PictureStepRanges) {
  using K = PictureStep::Kind;
  struct Row {
    bool bass;
    int treble;
    int key;
    K kind;
    Clef clef;
  };
  const Row rows[] = {
      {true, 0, 40, K::kStaff, Clef::kBass},      {true, 0, 50, K::kIdle, Clef::kBass},
      {true, 0, 14, K::kIdle, Clef::kBass},       {true, 0, 15, K::kStaff, Clef::kBass},
      {true, 0, 46, K::kStaff, Clef::kBass},      {true, 0, 47, K::kIdle, Clef::kBass},
      {false, -1, 40, K::kStaff, Clef::kTreble},  {false, -1, 20, K::kIdle, Clef::kTreble},
      {false, -1, 30, K::kIdle, Clef::kTreble},   {false, -1, 31, K::kStaff, Clef::kTreble},
      {false, -1, 68, K::kStaff, Clef::kTreble},  {false, -1, 69, K::kIdle, Clef::kTreble},
      {false, 0, 40, K::kUnchanged, Clef::kBass}, {false, 1, 40, K::kUnchanged, Clef::kBass},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "bass " << r.bass << " treble " << r.treble << " key " << r.key);
    const PictureStep step = HandStudyPictureStep(r.bass, r.treble, r.key);
    EXPECT_EQ(step.kind, r.kind);
    if (r.kind == K::kStaff) {
      EXPECT_EQ(step.clef, r.clef);
      EXPECT_EQ(step.index, r.key);
    }
  }
}

}  // namespace
}  // namespace quellwyn::study
