// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/main_form_fixture.h"
#include "study/staff_picture.h"
#include "study/verdict_window.h"
#include "support/fake_midi_inputs.h"

namespace quellwyn::app {
namespace {

using keyboard::kBlackKey;
using keyboard::kHandStudy;
using keyboard::kLitKey;
using keyboard::kWhiteKey;
using testing::FakeMidiInputs;
using testing::KeyColor;
using testing::MainFormFixture;
using testing::Off;
using testing::Quiz;
using testing::Ui;
using testing::VerdictShown;

// Feeds raw MIDI bytes to the main window through a fake input port and checks what comes out:
// messages on the fake output, key colours, the staff picture, the saved take, quiz verdicts and
// the device menu. The fixture plugs in one port before the window starts, and play() sends bytes
// and then waits on a counter driven by the window's note signals. Note numbers become key indices
// by subtracting 21, so middle C, note 60, is key 39. Changes to the ports are followed by a call
// to Poll(), after which the window's state is read.
constexpr std::uint32_t On(int index, int velocity) {
  return midi::NoteOnMessage(21, index, velocity, 0);
}

// A main window with one MIDI keyboard plugged in, "keys".
struct MidiKeyboardHandlersTest : ::testing::Test {
  // Declared before f so that it is destroyed after the window, which was handed its address.
  FakeMidiInputs inputs;
  MainFormFixture f;
  MainForm* form = nullptr;

  int keysTold = 0;  // keys the window has heard go down or up

  void SetUp() override {
    inputs.ports = {FakeMidiInputs::Hardware("keys")};
    // Must be set before start(), because create() copies the pointer into the window's
    // dependencies.
    f.midiInputs = &inputs;
    form = &f.start();
    // Drops the calls made while starting, such as opening the output, so a test sees its own
    // messages alone.
    f.midi.calls.clear();
    auto* path = form->findChild<NotePath*>();
    // A fatal failure here also keeps the test body from running.
    ASSERT_NE(path, nullptr);
    QObject::connect(path, &NotePath::notePlayed, [this] { ++keysTold; });
    QObject::connect(path, &NotePath::noteReleased, [this] { ++keysTold; });
  }
  // Plays bytes on the keyboard, which sounds them from its own thread, and waits until the
  // window has heard `keys` more keys go down or up.
  void play(std::vector<std::uint8_t> bytes, int keys) {
    const int before = keysTold;
    // The count is relative to the value before sending, so earlier notes do not satisfy the wait.
    // A timeout leaves play() but not the test that called it.
    ASSERT_TRUE(inputs.send("keys", std::move(bytes), [&] { return keysTold >= before + keys; }));
  }
  // Indices come in ascending order. A key in a study or answer colour does not count as lit.
  std::vector<int> litKeys() const {
    std::vector<int> lit;
    for (int i = 0; i < MainForm::kKeyCount; ++i) {
      if (KeyColor(*form, i) == kLitKey) lit.push_back(i);
    }
    return lit;
  }
};

TEST_F(MidiKeyboardHandlersTest, AChordSoundsAtItsVelocitiesLightsEveryKeyAndPaintsEachBack) {
  ASSERT_TRUE(inputs.isConnected("keys")) << "a keyboard present at start is listened to";
  // C4, D#4 (a black key) and G4.
  play({0x90, 60, 100, 63, 40, 67, 127}, 3);
  EXPECT_EQ(f.midi.messages(), (std::vector<std::uint32_t>{On(39, 100), On(42, 40), On(46, 127)}));
  EXPECT_EQ(litKeys(), (std::vector<int>{39, 42, 46}));

  play({0x80, 63, 0}, 1);
  EXPECT_EQ(f.midi.messages().back(), Off(42));
  EXPECT_EQ(KeyColor(*form, 42), kBlackKey) << "a black key gets its own colour back";
  EXPECT_EQ(litKeys(), (std::vector<int>{39, 46})) << "the rest of the chord stays lit";

  // A note-on with velocity 0 is a release, and the second pair reuses the status byte 0x90.
  play({0x90, 60, 0, 67, 0}, 2);
  EXPECT_EQ(KeyColor(*form, 39), kWhiteKey);
  EXPECT_TRUE(litKeys().empty());
}

TEST_F(MidiKeyboardHandlersTest, ThePedalIsPassedOnAndTheComputerKeyboardKeepsFullVelocity) {
  // A pedal is no key going down or up, so play() would have nothing to count; the wait is on the
  // output's messages instead.
  ASSERT_TRUE(inputs.send("keys", {0xB0, 64, 127, 0xB0, 64, 0},
                          [&] { return f.midi.messages().size() >= 2; }));
  EXPECT_EQ(f.midi.messages(), (std::vector<std::uint32_t>{midi::ControlChangeMessage(64, 127, 0),
                                                           midi::ControlChangeMessage(64, 0, 0)}));
  f.midi.calls.clear();
  form->PlayComputerKey(86, 0);  // V
  EXPECT_EQ(f.midi.messages().back(), On(39, 127));
}

TEST_F(MidiKeyboardHandlersTest, AKeyInAStudyRangeGetsItsStudyColourBack) {
  Ui(*form).bassStudyButton->setChecked(true);
  // Called by hand because setChecked() emits no clicked signal.
  form->ToggleBassStudy();
  ASSERT_EQ(KeyColor(*form, 20), kHandStudy);
  // Note 41 is key 20, inside the bass study range.
  play({0x90, 41, 90}, 1);
  EXPECT_EQ(KeyColor(*form, 20), kLitKey);
  EXPECT_EQ(Ui(*form).pictureArea->picture().toImage(),
            study::StaffPicture(study::Clef::kBass, 20, form->devicePixelRatioF()).toImage())
      << "hand study shows the key on its staff";
  play({0x80, 41, 0}, 1);
  EXPECT_EQ(KeyColor(*form, 20), kHandStudy);
}

TEST_F(MidiKeyboardHandlersTest, NotesAreRecordedOneAfterAnotherAsTheOtherInputsAre) {
  form->ToggleRecording();
  // The clock moves just here, which gives the first record its count of 2. The later notes arrive
  // with the clock standing still and are still expected with a count of 1.
  f.advance(2);
  play({0x90, 60, 100}, 1);
  // A chord arrives as notes a moment apart: each is a record of its own, with the count
  // since the one before.
  play({0x90, 64, 100, 67, 100}, 2);
  play({0x80, 60, 0, 64, 0, 67, 0}, 3);
  form->ToggleRecording();
  // Keys 39, 43 and 46 are followed directly by END, so the three releases leave no records.
  EXPECT_TRUE(f.savedTake().startsWith(QStringLiteral("2-39-1-43-1-46-END")))
      << f.savedTake().toStdString();
}

TEST_F(MidiKeyboardHandlersTest, AnswersAQuizQuestionAndPlaysOnUnjudgedDuringTheVerdict) {
  form->StartQuiz(0);  // list A begins with key 34, the G below middle C
  // Asks at once instead of waiting for the question timer.
  Quiz(*form).AskNextQuestion();
  play({0x90, 55, 100}, 1);
  // Runs inside JudgeAnswer(), while the verdict would be open, so it has to be set before that
  // call.
  f.onModal = [&](QDialog& dialog) {
    EXPECT_EQ(VerdictShown(dialog), QStringLiteral("正 确"));
    EXPECT_EQ(KeyColor(*form, 34), keyboard::kRightAnswer);
    // Playing on while the verdict shows sounds but answers nothing.
    play({0x90, 60, 100}, 1);
    EXPECT_EQ(f.midi.messages().back(), On(39, 100));
    static_cast<study::VerdictWindow&>(dialog).CloseAndStopNote();
  };
  Quiz(*form).JudgeAnswer();
  // Without this check, a verdict that was never shown would skip the expectations in the callback
  // unnoticed.
  EXPECT_EQ(f.modalsShown, 1);
  // Note 55 was never released, so the colour to restore is the lit one.
  EXPECT_EQ(KeyColor(*form, 34), kLitKey)
      << "the key judged, not the one played after, gets back the colour it had";
}

TEST_F(MidiKeyboardHandlersTest, AnUnpluggedKeyboardLeavesNoKeySoundingOrLit) {
  play({0x90, 60, 100, 64, 100, 0xB0, 64, 127}, 2);
  f.midi.calls.clear();
  inputs.remove("keys");
  // Lets the window notice the removal now, without waiting for a timer.
  form->midiKeyboard()->Poll();
  const auto sent = f.midi.messages();
  // The held notes 60 and 64 are released as keys 39 and 43, then the pedal is lifted with value
  // 0.
  EXPECT_EQ(sent,
            (std::vector<std::uint32_t>{Off(39), Off(43), midi::ControlChangeMessage(64, 0, 0)}));
  EXPECT_TRUE(litKeys().empty());
}

TEST_F(MidiKeyboardHandlersTest, TheDeviceMenuListsTheInputsWithTheConnectedOnesChecked) {
  inputs.ports.push_back(FakeMidiInputs::Program("player"));
  form->midiKeyboard()->Poll();
  ASSERT_NE(Ui(*form).midiInputHeading, nullptr);
  EXPECT_EQ(Ui(*form).midiInputHeading->text(), QStringLiteral("MIDI 键盘（输入）"));
  EXPECT_FALSE(Ui(*form).midiInputHeading->isEnabled());
  const auto actions = Ui(*form).deviceMenu->actions();
  EXPECT_GT(actions.indexOf(Ui(*form).midiInputHeading), actions.indexOf(Ui(*form).outputItems[10]))
      << "the inputs come below the outputs";
  ASSERT_EQ(Ui(*form).midiInputItems.size(), 2u);
  EXPECT_EQ(Ui(*form).midiInputItems[0]->text(), QStringLiteral("keys"));
  EXPECT_TRUE(Ui(*form).midiInputItems[0]->isChecked());
  EXPECT_FALSE(Ui(*form).midiInputItems[1]->isChecked());

  // Triggering an unchecked input connects it, and triggering a checked one disconnects it. Ui()
  // searches the menu afresh on each call, so no item pointer is kept across a trigger.
  Ui(*form).midiInputItems[1]->trigger();
  EXPECT_TRUE(inputs.isConnected("player"));
  ASSERT_EQ(Ui(*form).midiInputItems.size(), 2u);
  EXPECT_TRUE(Ui(*form).midiInputItems[1]->isChecked());
  Ui(*form).midiInputItems[0]->trigger();
  EXPECT_FALSE(inputs.isConnected("keys"));
  EXPECT_FALSE(Ui(*form).midiInputItems[0]->isChecked());
}

TEST(MidiKeyboardMenu, SaysSoWhenThereIsNoKeyboard) {
  FakeMidiInputs inputs;
  MainFormFixture f;
  f.midiInputs = &inputs;
  MainForm& form = f.start();
  // The notice is itself an input item, hence one entry although the port list is empty.
  ASSERT_EQ(Ui(form).midiInputItems.size(), 1u);
  EXPECT_EQ(Ui(form).midiInputItems[0]->text(), QStringLiteral("没有找到 MIDI 键盘"));
  EXPECT_FALSE(Ui(form).midiInputItems[0]->isEnabled());
}

}  // namespace
}  // namespace quellwyn::app
