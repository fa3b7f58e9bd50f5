// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>

#include "app/main_form_fixture.h"
#include "study/question_sets.h"
#include "study/staff_picture.h"
#include "study/study_record.h"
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
using testing::Quiz;
using testing::Ui;
using testing::VerdictShown;

// Takes the quiz and the hand studies through the main form. A quiz alternates between two timers:
// one shows the next staff picture, the other judges the key played since. The tests do not wait
// for them but call AskNextQuestion and JudgeAnswer themselves, in that order. A verdict opens a
// modal dialog that the fixture passes to onModal, so checks on what shows during the verdict sit
// in that callback, set before JudgeAnswer runs. After a verdict the question timer is active
// again until the set is used up.
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);

struct StudyTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override { form = &f.start(); }
  // Shows the next question: one TimerCount tick.
  void nextQuestion() {
    // Calling the handler directly would work even with a stopped timer, so this makes sure the
    // form itself would have asked.
    ASSERT_TRUE(Ui(*form).questionTimer->isActive());
    Quiz(*form).AskNextQuestion();
  }
};

TEST_F(StudyTest, StartingASetPreparesItsQuestionsAndReturnsTheRecorderToIdle) {
  form->ToggleRecording();
  form->PlayComputerKey(86, 0);
  // The recorder holds an unsaved note at this point, so the start has to end a live take as well
  // as prepare the set.
  form->StartQuiz(0);
  EXPECT_TRUE(Ui(*form).questionTimer->isActive());
  EXPECT_FALSE(Ui(*form).answerTimer->isActive());
  EXPECT_TRUE(Ui(*form).quizButtons[0]->isChecked());
  EXPECT_EQ(Ui(*form).quizButtons[0]->textColor(), kRed);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(Ui(*form).quizButtons[i]->textColor(), kBlack);
  EXPECT_EQ(Ui(*form).recordButton->text(), QStringLiteral("录○音"));
  EXPECT_TRUE(Ui(*form).playButton->isEnabled());
  EXPECT_EQ(KeyColor(*form, 39), kWhiteKey) << "the key of the last press is put back";
  EXPECT_EQ(f.savedTake(), QStringLiteral("<none>")) << "the take was dropped, not saved";
}

TEST_F(StudyTest, ARightAnswerShowsGreenDuringTheVerdictAndRestoresAfter) {
  form->StartQuiz(0);  // list A begins with 34
  nextQuestion();
  EXPECT_FALSE(Ui(*form).pictureArea->picture().isNull());
  // No key has been played since the question came up, so judging shows no verdict and the
  // question goes on waiting.
  Quiz(*form).JudgeAnswer();
  EXPECT_EQ(f.modalsShown, 0) << "nothing is judged while the answer box says GO";

  ClickKey(*form, 34);
  f.onModal = [&](QDialog& dialog) {
    auto& window = static_cast<study::VerdictWindow&>(dialog);
    EXPECT_EQ(KeyColor(*form, 34), keyboard::kRightAnswer);
    EXPECT_EQ(VerdictShown(window), QStringLiteral("正 确"));
    EXPECT_EQ(window.ExpectedNote(), 34);
    // Judging again from inside the verdict must not open a second window; the count of one below
    // checks this.
    Quiz(*form).JudgeAnswer();  // the window's loop keeps the timer ticking
    window.CloseAndStopNote();
  };
  Quiz(*form).JudgeAnswer();
  EXPECT_EQ(f.modalsShown, 1) << "each verdict is shown once";
  EXPECT_EQ(KeyColor(*form, 34), kWhiteKey);
  EXPECT_FALSE(Ui(*form).answerTimer->isActive());
  EXPECT_TRUE(Ui(*form).questionTimer->isActive());
}

TEST_F(StudyTest, AWrongAnswerShowsTheExpectedKeyRedAndRestoresIt) {
  form->StartQuiz(2);  // list B begins with 22
  nextQuestion();
  // The tint makes the last check mean something: restoring a plain white key would pass unnoticed
  // if the key had been white before.
  Keys(*form).paint(22, keyboard::kHandStudy);
  form->PlayComputerKey(86, 0);  // V: 39, wrong
  f.onModal = [&](QDialog& window) {
    EXPECT_EQ(KeyColor(*form, 22), kLitKey);
    EXPECT_EQ(KeyColor(*form, 39), kLitKey) << "the played key keeps its own colour";
    EXPECT_EQ(VerdictShown(window), QStringLiteral("错 误"));
  };
  Quiz(*form).JudgeAnswer();
  EXPECT_EQ(KeyColor(*form, 22), keyboard::kHandStudy);
}

TEST_F(StudyTest, AnEmptyAnswerIsJudgedWrong) {
  form->StartQuiz(0);
  nextQuestion();
  // An empty answer differs from none at all: an unanswered question is left waiting, this one is
  // judged.
  form->PlayComputerKey(32, 0);  // the mute key writes an empty answer
  f.onModal = [&](QDialog& window) { EXPECT_EQ(VerdictShown(window), QStringLiteral("错 误")); };
  Quiz(*form).JudgeAnswer();
  EXPECT_EQ(f.modalsShown, 1);
}

TEST_F(StudyTest, EachSetRunsItsLengthAndEnds) {
  const int lengths[] = {23, 38, 19, 32, 42, 60};
  for (int set = 0; set < 6; ++set) {
    form->StartQuiz(set);
    // The fixed sets ask their items in order; the random ones in an order of their own.
    const QStringList items = study::BuildQuestions(set);
    const bool fixed = !study::FixedList(set).isEmpty();
    for (int q = 0; q < lengths[set]; ++q) {
      nextQuestion();
      if (fixed) {
        const study::StaffPictureRef ref = study::PictureOfItem(set, items[q]);
        EXPECT_EQ(Ui(*form).pictureArea->picture().toImage(),
                  study::StaffPicture(ref.clef, ref.index, form->devicePixelRatioF()).toImage())
            << set << " question " << q;
      }
      ClickKey(*form, 0);  // any answer will do
      Quiz(*form).JudgeAnswer();
    }
    // One call past the last question finds nothing left to ask and ends the set.
    nextQuestion();
    EXPECT_FALSE(Ui(*form).questionTimer->isActive()) << set;
    EXPECT_FALSE(Ui(*form).answerTimer->isActive()) << set;
    EXPECT_FALSE(Ui(*form).quizButtons[set]->isChecked()) << set;
    EXPECT_EQ(Ui(*form).quizButtons[set]->textColor(), kBlack) << set;
    EXPECT_EQ(Ui(*form).pictureArea->picture().toImage(), testing::IdlePicture(*form)) << set;
    // One verdict for each question, added up over the sets so far: 23 after the first, 23 + 38 =
    // 61 after the second, 80 after the third.
    EXPECT_EQ(f.modalsShown, std::accumulate(lengths, lengths + set + 1, 0)) << set;
  }
}

TEST_F(StudyTest, EveryAnswerGoesIntoTheStudyRecord) {
  form->StartQuiz(2);  // list B begins with 22, then 17
  nextQuestion();
  f.advance(1200);
  form->PlayComputerKey(86, 0);  // V: 39, wrong
  f.advance(50);                 // judged a moment later
  Quiz(*form).JudgeAnswer();
  nextQuestion();
  // The time starts anew with each picture, so this answer counts 700 and nothing of the first
  // question's 1250.
  f.advance(700);
  ClickKey(*form, 17);
  Quiz(*form).JudgeAnswer();
  nextQuestion();
  form->PlayComputerKey(32, 0);  // the mute key: an empty answer
  Quiz(*form).JudgeAnswer();

  const study::StudyRecord record = study::ReadStudyRecord(study::StudyRecordPath(f.dataFolder()));
  ASSERT_EQ(record.answers.size(), 3u);
  EXPECT_EQ(record.damagedLines, 0);
  const study::RecordedAnswer& wrong = record.answers[0];
  EXPECT_EQ(wrong.set, 2);
  EXPECT_EQ(wrong.asked, 22);
  EXPECT_EQ(wrong.answered, 39);
  EXPECT_FALSE(wrong.right);
  EXPECT_EQ(wrong.ms, 1200) << "from the picture to the key, not to the judging";
  EXPECT_TRUE(wrong.time.isValid());
  EXPECT_EQ(record.answers[1].answered, 17);
  EXPECT_TRUE(record.answers[1].right);
  EXPECT_EQ(record.answers[1].ms, 700);
  // The mute key's answer is kept as a record without a key and counted wrong, not left out.
  EXPECT_EQ(record.answers[2].answered, std::nullopt);
  EXPECT_FALSE(record.answers[2].right);
}

TEST_F(StudyTest, TheStopButtonEndsAWaitingQuestion) {
  form->StartQuiz(4);
  nextQuestion();
  // Stopped between picture and answer: both timers must rest, or a question already taken off the
  // screen could still be judged.
  form->StopQuiz();
  EXPECT_FALSE(Ui(*form).answerTimer->isActive());
  EXPECT_FALSE(Ui(*form).questionTimer->isActive());
  for (auto* button : Ui(*form).quizButtons) EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(Ui(*form).pictureArea->picture().toImage(), testing::IdlePicture(*form));
}

TEST_F(StudyTest, HandStudiesMarkTheirRangeAndExcludeEachOther) {
  // Labels on and another instrument chosen first, so that the hand study has something to switch
  // off and reset.
  Ui(*form).labelsButton->click();
  Ui(*form).instrumentList->setCurrentIndex(7);
  f.midi.calls.clear();
  Ui(*form).bassStudyButton->click();
  EXPECT_TRUE(ShowsStaffWhenPlayed(*form, study::Clef::kBass, 30));
  EXPECT_FALSE(Ui(*form).labelsButton->isChecked())
      << "labels and hand study are never on together";
  for (int i = 0; i < 88; ++i) {
    const bool inRange = i >= 15 && i <= 46;
    EXPECT_EQ(KeyColor(*form, i), inRange ? keyboard::kHandStudy : keyboard::NormalKeyColor(i))
        << i;
  }
  EXPECT_EQ(Ui(*form).instrumentList->currentIndex(), 0) << "the instrument goes back to the first";

  Ui(*form).trebleStudyButton->click();
  EXPECT_FALSE(Ui(*form).bassStudyButton->isChecked());
  // Key 40 lies in both ranges, 15 to 46 and 31 to 68, so its staff shows that the clef has
  // changed too.
  EXPECT_TRUE(ShowsStaffWhenPlayed(*form, study::Clef::kTreble, 40));
  for (int i = 0; i < 88; ++i) {
    const bool inRange = i >= 31 && i <= 68;
    EXPECT_EQ(KeyColor(*form, i), inRange ? keyboard::kHandStudy : keyboard::NormalKeyColor(i))
        << i;
  }

  Ui(*form).bassStudyButton->click();
  EXPECT_FALSE(Ui(*form).trebleStudyButton->isChecked());
  // Going back to the bass, keys 31 to 46 belong to both ranges and stay tinted, while 47 to 68
  // must lose the treble's tint.
  for (int i = 31; i <= 68; ++i) {
    const bool inBass = i <= 46;
    EXPECT_EQ(KeyColor(*form, i), inBass ? keyboard::kHandStudy : keyboard::NormalKeyColor(i)) << i;
  }
  // A second click on the active study switches it off and clears the whole keyboard.
  Ui(*form).bassStudyButton->click();
  EXPECT_FALSE(ShowsStaffWhenPlayed(*form, study::Clef::kBass, 30));
  for (int i = 0; i < 88; ++i) EXPECT_EQ(KeyColor(*form, i), keyboard::NormalKeyColor(i)) << i;
}

TEST_F(StudyTest, StartingASetEndsTheHandStudy) {
  Ui(*form).trebleStudyButton->click();
  form->StartQuiz(1);
  EXPECT_FALSE(Ui(*form).trebleStudyButton->isChecked());
  // Beyond the button, playing a key must no longer bring up its staff, which would replace the
  // picture of the question.
  EXPECT_FALSE(ShowsStaffWhenPlayed(*form, study::Clef::kTreble, 40));
  for (int i = 0; i < 88; ++i) EXPECT_EQ(KeyColor(*form, i), keyboard::NormalKeyColor(i)) << i;
}

}  // namespace
}  // namespace quellwyn::app
