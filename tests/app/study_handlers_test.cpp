// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "app/main_form_fixture.h"
#include "study/question_sets.h"
#include "study/verdict_window.h"

namespace quellwyn::app {
namespace {

using keyboard::kLitKey;
using keyboard::kWhiteKey;
using testing::ClickKey;
using testing::KeyColor;
using testing::Keys;
using testing::MainFormFixture;
using testing::ShowsStaffWhenPlayed;

constexpr keyboard::VbColor kRed = 0x0000FF;

struct StudyTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override { form = &f.start(); }
  // Shows the next question: one TimerCount tick.
  void nextQuestion() {
    ASSERT_TRUE(form->TimerCount->isActive());
    form->TimerCount_Timer();
  }
};

TEST_F(StudyTest, StartingASetPreparesItsQuestionsAndReturnsTheRecorderToIdle) {
  form->Command5_Click();
  form->PicShow_KeyDown(86, 0);
  form->GN_Click(0);
  EXPECT_EQ(form->state().StudyQuestions.size(), 23);
  EXPECT_EQ(form->state().StudyMode, 0);
  EXPECT_EQ(form->state().StudyCounter, 0);
  EXPECT_TRUE(form->TimerCount->isActive());
  EXPECT_FALSE(form->TimerStudy->isActive());
  EXPECT_TRUE(form->GN[0]->isChecked());
  EXPECT_EQ(form->GN[0]->textColor(), kRed);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(form->GN[i]->textColor(), 0u);
  EXPECT_EQ(form->Command5->text(), QStringLiteral("录○音"));
  EXPECT_TRUE(form->Command6->isEnabled());
  EXPECT_EQ(KeyColor(*form, 39), kWhiteKey) << "the key of the last press is put back";
  EXPECT_EQ(f.savedTake(), QStringLiteral("<none>")) << "the take was dropped, not saved";
}

TEST_F(StudyTest, ARightAnswerShowsGreenDuringTheVerdictAndRestoresAfter) {
  form->GN_Click(0);  // list A begins with 34
  nextQuestion();
  EXPECT_EQ(form->StudyText, QStringLiteral("GO"));
  EXPECT_FALSE(form->PicShow->picture().isNull());
  form->TimerStudy_Timer();
  EXPECT_EQ(f.modalsShown, 0) << "nothing is judged while the answer box says GO";

  ClickKey(*form, 34);
  f.onModal = [&](QDialog& dialog) {
    auto& window = static_cast<study::VerdictWindow&>(dialog);
    EXPECT_EQ(KeyColor(*form, 34), keyboard::kRightAnswer);
    EXPECT_EQ(form->state().StudyVerdict, QStringLiteral("正 确"));
    EXPECT_EQ(window.ExpectedNote(), 34);
    EXPECT_EQ(form->Tag, QStringLiteral("34"));
    form->TimerStudy_Timer();  // the window's loop keeps the timer ticking
    window.Command1_Click();
  };
  form->TimerStudy_Timer();
  EXPECT_EQ(f.modalsShown, 1) << "each verdict is shown once";
  EXPECT_EQ(KeyColor(*form, 34), kWhiteKey);
  EXPECT_EQ(form->state().StudyCounter, 1);
  EXPECT_FALSE(form->TimerStudy->isActive());
  EXPECT_TRUE(form->TimerCount->isActive());
}

TEST_F(StudyTest, AWrongAnswerShowsTheExpectedKeyRedAndRestoresIt) {
  form->GN_Click(2);  // list B begins with 22
  nextQuestion();
  Keys(*form).paint(22, keyboard::kHandStudy);
  form->PicShow_KeyDown(86, 0);  // V: 39, wrong
  f.onModal = [&](QDialog&) {
    EXPECT_EQ(KeyColor(*form, 22), kLitKey);
    EXPECT_EQ(KeyColor(*form, 39), kLitKey) << "the played key keeps its own colour";
    EXPECT_EQ(form->state().StudyVerdict, QStringLiteral("错 误"));
  };
  form->TimerStudy_Timer();
  EXPECT_EQ(KeyColor(*form, 22), keyboard::kHandStudy);
  EXPECT_EQ(form->state().StudyCounter, 1);
}

TEST_F(StudyTest, AnEmptyAnswerIsJudgedWrong) {
  form->GN_Click(0);
  nextQuestion();
  form->PicShow_KeyDown(32, 0);  // the mute key writes an empty answer
  f.onModal = [&](QDialog&) { EXPECT_EQ(form->state().StudyVerdict, QStringLiteral("错 误")); };
  form->TimerStudy_Timer();
  EXPECT_EQ(f.modalsShown, 1);
}

TEST_F(StudyTest, EachSetRunsItsLengthAndEnds) {
  const int lengths[] = {23, 38, 19, 32, 42, 60};
  for (int set = 0; set < 6; ++set) {
    form->GN_Click(set);
    std::set<QString> asked;
    for (int q = 0; q < lengths[set]; ++q) {
      nextQuestion();
      asked.insert(form->state().StudyQuestions[q]);
      form->StudyText = QString::number(study::ExpectedAnswer(form->state().StudyQuestions[q]));
      form->TimerStudy_Timer();
    }
    nextQuestion();
    EXPECT_FALSE(form->TimerCount->isActive()) << set;
    EXPECT_FALSE(form->TimerStudy->isActive()) << set;
    EXPECT_FALSE(form->GN[set]->isChecked()) << set;
    EXPECT_EQ(form->GN[set]->textColor(), 0u) << set;
    EXPECT_EQ(form->PicShow->picture().toImage(), form->P.toImage()) << set;
    EXPECT_EQ(f.modalsShown, std::accumulate(lengths, lengths + set + 1, 0)) << set;
    if (set == 5) {
      EXPECT_EQ(asked.count(QStringLiteral("A40")), 0u) << "the last ten items are never asked";
      EXPECT_EQ(asked.count(QStringLiteral("59")), 0u);
    }
  }
}

TEST_F(StudyTest, TheStopButtonEndsAWaitingQuestion) {
  form->GN_Click(4);
  nextQuestion();
  form->Command1_Click();
  EXPECT_FALSE(form->TimerStudy->isActive());
  EXPECT_FALSE(form->TimerCount->isActive());
  for (auto* button : form->GN) EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(form->PicShow->picture().toImage(), form->P.toImage());
}

TEST_F(StudyTest, HandStudiesMarkTheirRangeAndExcludeEachOther) {
  form->Check1->click();
  form->ComSounds->setCurrentIndex(7);
  f.midi.calls.clear();
  form->StudyLow->click();
  EXPECT_TRUE(ShowsStaffWhenPlayed(*form, study::Clef::kBass, 30));
  EXPECT_FALSE(form->Check1->isChecked()) << "labels and hand study are never on together";
  for (int i = 0; i < 88; ++i) {
    const bool inRange = i >= 15 && i <= 46;
    EXPECT_EQ(KeyColor(*form, i), inRange ? keyboard::kHandStudy : keyboard::NormalKeyColor(i))
        << i;
  }
  EXPECT_EQ(form->ComSounds->currentIndex(), 0) << "the instrument goes back to the first";

  form->StudyHigh->click();
  EXPECT_FALSE(form->StudyLow->isChecked());
  EXPECT_TRUE(ShowsStaffWhenPlayed(*form, study::Clef::kTreble, 40));
  for (int i = 0; i < 88; ++i) {
    const bool inRange = i >= 31 && i <= 68;
    EXPECT_EQ(KeyColor(*form, i), inRange ? keyboard::kHandStudy : keyboard::NormalKeyColor(i))
        << i;
  }

  form->StudyLow->click();
  EXPECT_FALSE(form->StudyHigh->isChecked());
  for (int i = 31; i <= 68; ++i) {
    const bool inBass = i <= 46;
    EXPECT_EQ(KeyColor(*form, i), inBass ? keyboard::kHandStudy : keyboard::NormalKeyColor(i)) << i;
  }
  form->StudyLow->click();
  EXPECT_FALSE(ShowsStaffWhenPlayed(*form, study::Clef::kBass, 30));
  for (int i = 0; i < 88; ++i) EXPECT_EQ(KeyColor(*form, i), keyboard::NormalKeyColor(i)) << i;
}

TEST_F(StudyTest, StartingASetEndsTheHandStudy) {
  form->StudyHigh->click();
  form->GN_Click(1);
  EXPECT_FALSE(form->StudyHigh->isChecked());
  EXPECT_FALSE(ShowsStaffWhenPlayed(*form, study::Clef::kTreble, 40));
  for (int i = 0; i < 88; ++i) EXPECT_EQ(KeyColor(*form, i), keyboard::NormalKeyColor(i)) << i;
}

}  // namespace
}  // namespace quellwyn::app
