// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "app/main_form_fixture.h"
#include "recording/recording_file.h"

namespace quellwyn::app {
namespace {

using keyboard::kLitKey;
using keyboard::kWhiteKey;
using testing::KeyColor;
using testing::Keys;
using testing::MainFormFixture;
using testing::Off;
using testing::On;
using testing::Quiz;
using testing::Ui;

// Plays the form in full-keyboard mode by sending key events to the picture area, then compares
// MIDI messages, lit keys and the marked range, and follows the mode into recording, the quiz and
// the next start. Keys are numbered in semitones from A0 as 0, so C3 is 27 and C4 is twelve higher
// at 39. Nearly all tests first trigger the menu item, since the mode is off after a fresh start.
// The fake MIDI output collects messages until its calls are cleared, so tests clear it just
// before the step they measure.
constexpr int kC3 = 27, kE3 = 31, kG3 = 34, kC4 = 39;

struct FullKeyboardTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override {
    form = &f.start();
    Ui(*form).chimeTimer->stop();
  }
  QAction* item() { return form->findChild<QAction*>(QStringLiteral("fullKeyboardItem")); }
  void key(QEvent::Type type, int qtKey, bool autoRepeat = false) {
    QKeyEvent event(type, qtKey, Qt::NoModifier, QString(), autoRepeat);
    // sendEvent delivers before it returns, so a test can check messages and colours straight
    // after a press.
    QApplication::sendEvent(Ui(*form).pictureArea, &event);
  }
  void press(int qtKey, bool autoRepeat = false) { key(QEvent::KeyPress, qtKey, autoRepeat); }
  void release(int qtKey, bool autoRepeat = false) { key(QEvent::KeyRelease, qtKey, autoRepeat); }
  // The result is in key order, whatever order the keys were pressed in.
  std::vector<int> litKeys() {
    std::vector<int> lit;
    for (int i = 0; i < MainForm::kKeyCount; ++i) {
      if (KeyColor(*form, i) == kLitKey) lit.push_back(i);
    }
    return lit;
  }
};

TEST_F(FullKeyboardTest, OffByDefaultTheKeysPlayAsBefore) {
  ASSERT_NE(item(), nullptr);
  EXPECT_TRUE(item()->isCheckable());
  EXPECT_FALSE(item()->isChecked());
  EXPECT_FALSE(Keys(*form).markedRange().has_value());
  f.midi.calls.clear();
  press(Qt::Key_V);
  EXPECT_EQ(f.midi.messages().back(), On(kC4)) << "V plays C4, one note at a time, as before";
}

TEST_F(FullKeyboardTest, AChordSoundsAndStaysLitUntilEachKeyIsLetGo) {
  item()->trigger();
  ASSERT_TRUE(item()->isChecked());
  EXPECT_EQ(Keys(*form).markedRange(), (std::pair{kC3, 58})) << "C3 to G5 are marked";
  f.midi.calls.clear();
  press(Qt::Key_Z);
  press(Qt::Key_C);
  press(Qt::Key_B);
  press(Qt::Key_Z, true);  // the system's key repeat
  // Four presses give three note-ons: the repeat of Z neither restrikes C3 nor sends a note-off.
  // No earlier note is stopped either, unlike in the one-note mode.
  EXPECT_EQ(f.midi.messages(), (std::vector<std::uint32_t>{On(kC3), On(kE3), On(kG3)}));
  EXPECT_EQ(litKeys(), (std::vector<int>{kC3, kE3, kG3}));

  f.midi.calls.clear();
  release(Qt::Key_C);
  EXPECT_EQ(f.midi.messages(), std::vector<std::uint32_t>{Off(kE3)});
  EXPECT_EQ(litKeys(), (std::vector<int>{kC3, kG3}));
  press(Qt::Key_Space);
  EXPECT_TRUE(litKeys().empty()) << "space silences everything";
  const auto messages = f.midi.messages();
  // The two notes still held are searched for, so their order and any further messages are left
  // open.
  EXPECT_NE(std::find(messages.begin(), messages.end(), Off(kC3)), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), Off(kG3)), messages.end());
}

TEST_F(FullKeyboardTest, BlackKeysAndTheTopRows) {
  item()->trigger();
  // S and 2 are the black keys one semitone above Z and Q. Comma and Q both reach C4, where the
  // two rows overlap, and the right bracket is the top of the map, 27 + 31 = 58.
  struct Case {
    int qtKey;
    int note;
  } cases[] = {{Qt::Key_S, kC3 + 1},
               {Qt::Key_Q, kC4},
               {Qt::Key_2, kC4 + 1},
               {Qt::Key_Comma, kC4},
               {Qt::Key_BracketRight, 58}};
  for (const Case& c : cases) {
    f.midi.calls.clear();
    press(c.qtKey);
    EXPECT_EQ(f.midi.messages(), std::vector<std::uint32_t>{On(c.note)}) << c.qtKey;
    // Letting go keeps each case apart from the next; Q and comma share a note.
    release(c.qtKey);
  }
}

TEST_F(FullKeyboardTest, TheArrowsMoveTheMapByOctavesWithinTheKeyboard) {
  item()->trigger();
  press(Qt::Key_Right);
  f.midi.calls.clear();
  press(Qt::Key_Z);
  EXPECT_EQ(f.midi.messages(), std::vector<std::uint32_t>{On(kC4)});
  release(Qt::Key_Z);
  EXPECT_EQ(Keys(*form).markedRange(), (std::pair{kC4, 70}));
  // From C4 at 39 the map steps down through 27, 15 and 3 to -9, and the last two presses change
  // nothing. At -9 the top is -9 + 31 = 22, and the part below key 0 is cut off the marked range.
  for (int i = 0; i < 6; ++i) press(Qt::Key_Left);
  EXPECT_EQ(Keys(*form).markedRange(), (std::pair{0, 22})) << "no further than the lowest key";
  f.midi.calls.clear();
  // N lies nine semitones above Z, so with the map at -9 it lands on key 0.
  press(Qt::Key_N);
  EXPECT_EQ(f.midi.messages(), std::vector<std::uint32_t>{On(0)}) << "A0";
}

TEST_F(FullKeyboardTest, AChordIsRecordedNoteByNoteAndTheFirstKeyAnswers) {
  item()->trigger();
  form->ToggleRecording();
  press(Qt::Key_Z);
  f.advance(3);
  press(Qt::Key_C);
  f.advance(1);
  press(Qt::Key_B);
  // The releases come after all three presses and add no entries to the take.
  release(Qt::Key_Z);
  release(Qt::Key_C);
  release(Qt::Key_B);
  form->ToggleRecording();
  // The number before each key is the count since the previous note: 3 before 31 and 1 before 34.
  // The first note gets 1 although no time was advanced.
  EXPECT_TRUE(f.savedTake().startsWith(QStringLiteral("1-27-3-31-1-34-END")))
      << f.savedTake().toStdString();

  form->StartQuiz(2);  // list B begins with 22
  Quiz(*form).AskNextQuestion();
  press(Qt::Key_Z);
  press(Qt::Key_C);
  // The callback has to be in place before JudgeAnswer, which brings up the verdict window it
  // inspects.
  f.onModal = [&](QDialog& window) {
    EXPECT_EQ(testing::VerdictShown(window), QStringLiteral("错 误"));
    EXPECT_EQ(KeyColor(*form, kC3), kLitKey) << "the first key is the answer, marked red";
  };
  Quiz(*form).JudgeAnswer();
  // Without this count the test would pass even if no verdict appeared and the checks in the
  // callback never ran.
  EXPECT_EQ(f.modalsShown, 1);
}

// A right answer from a held key: let go while the verdict shows, the key is white once the
// verdict closes; still held then, it is lit until let go.
TEST_F(FullKeyboardTest, AKeyHeldThroughTheVerdictEndsWhiteOnceLetGo) {
  item()->trigger();
  for (const bool letGoDuringTheVerdict : {true, false}) {
    SCOPED_TRACE(letGoDuringTheVerdict ? "let go during the verdict" : "held after it");
    form->StartQuiz(0);  // list A begins with 34, G3: B in the full keyboard
    Quiz(*form).AskNextQuestion();
    press(Qt::Key_B);
    f.onModal = [&](QDialog& window) {
      EXPECT_EQ(testing::VerdictShown(window), QStringLiteral("正 确"));
      if (letGoDuringTheVerdict) release(Qt::Key_B);
    };
    Quiz(*form).JudgeAnswer();
    if (!letGoDuringTheVerdict) {
      EXPECT_EQ(KeyColor(*form, kG3), kLitKey) << "still held";
      release(Qt::Key_B);
    }
    EXPECT_EQ(KeyColor(*form, kG3), kWhiteKey);
    // Ending the quiz lets the second round start again from the first question, 34.
    form->StopQuiz();
  }
}

TEST_F(FullKeyboardTest, TheChoiceIsKeptForTheNextStart) {
  // The next start of the piano: another window on the same data folder.
  auto restart = [this](testing::FakeMidiOut& midi, testing::FakeDialogs& dialogs) {
    // Unloads whichever window form points to before another one loads from the same folder.
    form->Unload();
    auto next = std::make_unique<MainForm>(
        MainFormDeps{.midiOut = midi, .dialogs = dialogs, .dataFolder = f.dataFolder()});
    next->Load();
    next->Activate();
    return next;
  };
  item()->trigger();
  // Declared before the windows that use them, so they are destroyed after them.
  testing::FakeMidiOut midi;
  testing::FakeDialogs dialogs;
  std::unique_ptr<MainForm> second = restart(midi, dialogs);
  auto* secondItem = second->findChild<QAction*>(QStringLiteral("fullKeyboardItem"));
  EXPECT_TRUE(secondItem->isChecked());
  midi.calls.clear();
  // The press helper would send to the first window, which form still points to here.
  QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
  QApplication::sendEvent(Ui(*second).pictureArea, &z);
  EXPECT_EQ(midi.messages(), std::vector<std::uint32_t>{On(kC3)});

  secondItem->trigger();
  // Without this, restart would unload the first window again and not the one whose choice was
  // just switched off.
  form = second.get();
  std::unique_ptr<MainForm> third = restart(midi, dialogs);
  EXPECT_FALSE(third->findChild<QAction*>(QStringLiteral("fullKeyboardItem"))->isChecked());
}

}  // namespace
}  // namespace quellwyn::app
