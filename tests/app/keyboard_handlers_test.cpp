// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app/main_form_fixture.h"
#include "keyboard/key_geometry.h"
#include "study/staff_picture.h"

namespace quellwyn::app {
namespace {

using keyboard::kLitKey;
using keyboard::kWhiteKey;
using testing::ClickKey;
using testing::KeyColor;
using testing::Keys;
using testing::MainFormFixture;
using testing::Off;
using testing::On;
using testing::ShowsStaffWhenPlayed;
using testing::Ui;

// Plays the form by computer key, mouse, loudspeaker picture and instrument list, and compares the
// exact MIDI messages, key colours and pictures that follow. The form remembers one sounding note
// each for computer keys, mouse and player, and most message lists here show which of the three is
// stopped, and in what order. Computer keys colour the keyboard, while the mouse only sounds notes
// and, during hand study, changes the picture. Start-up messages are cleared before each fixture
// test, and tests clear again before the step they measure.
constexpr int kV = 86, kN = 78, kU = 85, kSpace = 32, kShift = 16;

struct KeyboardTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override {
    form = &f.start();
    f.midi.calls.clear();
  }
  std::vector<std::uint32_t> sent() const { return f.midi.messages(); }
  // Looks at the whole keyboard, so a key left lit by mistake fails the comparison too.
  std::vector<int> redKeys() const {
    std::vector<int> red;
    for (int i = 0; i < MainForm::kKeyCount; ++i) {
      if (KeyColor(*form, i) == kLitKey) red.push_back(i);
    }
    return red;
  }
  // button is the one that changed and buttons are those held afterwards: a drag move has NoButton
  // with the left button held, and a release has the left button with none held.
  void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
             Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  // At a point of the window over the keyboard, as the window system delivers it there.
  void mouseOnKeys(QEvent::Type type, QPoint inWindow, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
    QWidget* keys = &Keys(*form);
    mouse(keys, type, keys->mapFrom(form, inWindow), button, buttons);
  }
  // The point is in window coordinates, as mouseOnKeys expects; it maps them to the keyboard
  // widget.
  QPoint keyCentre(int index) const {
    const QRect r = keyboard::KeyRect(index);
    // Low on a white key, where no black key lies in front of it.
    return keyboard::IsBlackKey(index) ? r.center() : QPoint(r.center().x(), r.bottom() - 10);
  }
};

TEST_F(KeyboardTest, KeyPressesStopThePreviousNotesAndLightTheirKey) {
  form->PlayComputerKey(kV, 0);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{Off(0), Off(0), Off(0), On(39)}))
      << "before the first press the last key, mouse and player notes are all key 0";
  EXPECT_EQ(redKeys(), std::vector<int>{39});

  f.midi.calls.clear();
  form->PlayComputerKey(kN, 0);
  // V's note 39 is stopped first, then the mouse and player notes, still 0, and only then does 43
  // sound.
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{Off(39), Off(0), Off(0), On(43)}));
  EXPECT_EQ(redKeys(), std::vector<int>{43});

  f.midi.calls.clear();
  form->PlayComputerKey(kN, 0);  // the same key again, as auto-repeat sends it
  // A repeated key is stopped and struck again, so 43 appears both as the first note-off and as
  // the note-on.
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{Off(43), Off(0), Off(0), On(43)}));
  EXPECT_EQ(redKeys(), std::vector<int>{43});

  f.midi.calls.clear();
  form->PlayComputerKey(kU, 0);
  // Key 0 is a real note that sounds and lights, even though 0 also stands for no note played yet.
  EXPECT_EQ(sent().back(), On(0));
  EXPECT_EQ(redKeys(), std::vector<int>{0});
}

TEST_F(KeyboardTest, AnUnmappedKeyIsTheMute) {
  for (int mute : {kSpace, kShift, 69 /* E */, 13}) {
    // Each round plays V again, so that there is a lit key and a last note of 39 for the mute to
    // clear.
    form->PlayComputerKey(kV, 0);
    f.midi.calls.clear();
    form->PlayComputerKey(mute, 0);
    EXPECT_EQ(sent(), (std::vector<std::uint32_t>{Off(39), Off(0), Off(0)})) << mute;
    EXPECT_TRUE(redKeys().empty()) << mute;
    f.midi.calls.clear();
    form->PlayComputerKey(kN, 0);
    // Had the mute kept the last key, this would be Off(39).
    EXPECT_EQ(sent().front(), Off(0)) << mute << ": the mute forgets the last key played";
  }
}

TEST_F(KeyboardTest, TheMuteWhileRecordingRecordsNothingAndPausesTheCount) {
  form->ToggleRecording();
  form->PlayComputerKey(kV, 0);
  f.advance(5);
  form->PlayComputerKey(kSpace, 0);
  // The count has reached 5 when the mute comes. The 100 that follow are not added, so the take
  // holds 5-43 and not 105-43.
  f.advance(100);  // the count stands still until the next note
  form->PlayComputerKey(kN, 0);
  f.advance(3);
  form->ToggleRecording();
  EXPECT_TRUE(f.savedTake().startsWith(QStringLiteral("1-39-5-43-END")))
      << f.savedTake().toStdString();
}

TEST_F(KeyboardTest, RealKeyEventsReachTheHandlerThroughThePictureArea) {
  // keyClick sends a press and a release. With the note-on as the last message, the release has
  // not stopped the note.
  QTest::keyClick(Ui(*form).pictureArea, Qt::Key_V);
  QTest::keyClick(Ui(*form).pictureArea, Qt::Key_Comma);
  const auto messages = sent();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), On(46)) << "',' plays G4";
  EXPECT_EQ(redKeys(), std::vector<int>{46});
}

TEST_F(KeyboardTest, ADragAcrossTenKeysPlaysEachOnceWithoutColours) {
  form->PlayComputerKey(kV, 0);
  f.midi.calls.clear();
  const std::vector<int> keys = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57};
  mouseOnKeys(QEvent::MouseButtonPress, keyCentre(keys[0]), Qt::LeftButton, Qt::LeftButton);
  for (std::size_t i = 1; i < keys.size(); ++i) {
    mouseOnKeys(QEvent::MouseMove, keyCentre(keys[i]), Qt::NoButton, Qt::LeftButton);
    // A second move one pixel lower stays on the same key and must not strike it again.
    mouseOnKeys(QEvent::MouseMove, keyCentre(keys[i]) + QPoint(0, 1), Qt::NoButton, Qt::LeftButton);
  }
  mouseOnKeys(QEvent::MouseButtonRelease, keyCentre(keys.back()), Qt::LeftButton, Qt::NoButton);

  std::vector<std::uint32_t> expected;
  // The mouse has played nothing yet, so the first note-off is for key 0. The list has ten off and
  // on pairs and ends with On(57): letting the button go sends nothing, and V's note 39 is not
  // stopped.
  int previous = 0;
  for (int key : keys) {
    expected.push_back(Off(previous));
    expected.push_back(On(key));
    previous = key;
  }
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(redKeys(), std::vector<int>{39}) << "the mouse lights nothing and leaves the key note";

  f.midi.calls.clear();
  mouseOnKeys(QEvent::MouseMove, keyCentre(60), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(sent().empty()) << "with the button up, moving plays nothing";
  form->PlayComputerKey(kN, 0);
  // The order is last key, mouse, player, so index 1 is the mouse note: Off(39), Off(57), Off(0),
  // On(43).
  EXPECT_EQ(sent().at(1), Off(57)) << "the last key dragged over is silenced by the next note";
}

TEST_F(KeyboardTest, MovingOverTheDecorativePicturesSilencesEverything) {
  form->PlayComputerKey(kV, 0);
  // Together with V before and the take after it, this gives the three remembered notes different
  // values, so that the order of the note-offs can be told.
  ClickKey(*form, 45);
  // The player's last note, left sounding when its take ends.
  ASSERT_TRUE(recording::SaveRecording(recording::RecordingFilePath(f.dataFolder()),
                                       QStringLiteral("1-60-END"))
                  .ok);
  form->TogglePlayback();
  f.advance(2);
  for (QLabel* picture : {Ui(*form).speakers[0], Ui(*form).speakers[1], Ui(*form).keyboardEnds[0],
                          Ui(*form).keyboardEnds[1]}) {
    f.midi.calls.clear();
    mouse(picture, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    // The mouse note comes first here, unlike on a key press. The same three come for every
    // picture, so moving over one does not forget the notes as the mute does.
    EXPECT_EQ(sent(), (std::vector<std::uint32_t>{Off(45), Off(39), Off(60)}));
    EXPECT_EQ(redKeys(), std::vector<int>{39}) << "the key lit by the last press stays red";
  }
}

TEST_F(KeyboardTest, ARightPressOnALoudspeakerOpensTheDeviceMenu) {
  mouse(Ui(*form).speakers[0], QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(Ui(*form).deviceMenu->isVisible());
  mouse(Ui(*form).speakers[1], QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(Ui(*form).deviceMenu->isVisible());
  // Hidden again so that the next check sees a fresh opening and not the menu left from the last
  // one.
  Ui(*form).deviceMenu->hide();
  // Qt makes a second press in the same place soon after into a double click.
  mouse(Ui(*form).speakers[0], QEvent::MouseButtonDblClick, {5, 5}, Qt::RightButton,
        Qt::RightButton);
  EXPECT_TRUE(Ui(*form).deviceMenu->isVisible()) << "a second right click opens it again";
  Ui(*form).deviceMenu->hide();
}

TEST_F(KeyboardTest, InstrumentListSendsAProgramChangeAndReportsAFailure) {
  EXPECT_EQ(Ui(*form).instrumentList->count(), 128);
  Ui(*form).instrumentList->setCurrentIndex(3);
  form->ApplyInstrument();
  // The low byte C0 is a program change on the first channel and the next byte is the program, 3.
  // There is a single message, so setCurrentIndex alone sends nothing and ApplyInstrument does the
  // sending.
  EXPECT_EQ(sent(), std::vector<std::uint32_t>{0x03C0});
  form->PlayComputerKey(kV, 0);
  EXPECT_EQ(sent().back(), On(39)) << "notes keep velocity 127";

  // From here on the fake output answers sends with an error, which has to reach the user as one
  // message.
  f.midi.sendResult = midi::MMSYSERR_INVALHANDLE;
  Ui(*form).instrumentList->setCurrentIndex(5);
  form->ApplyInstrument();
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].icon, Dialogs::Icon::None);
  EXPECT_EQ(f.dialogs.shown[0].text,
            QString::fromStdString(midi::MmErrorText(midi::MMSYSERR_INVALHANDLE)));
  EXPECT_EQ(Ui(*form).instrumentList->currentIndex(), 5) << "the selection stays";
}

TEST_F(KeyboardTest, AChoiceInTheInstrumentListSendsItsProgramChange) {
  f.midi.calls.clear();
  // A choice made by key sends at once, without a call to ApplyInstrument.
  QTest::keyClick(Ui(*form).instrumentList, Qt::Key_Down);  // as a user picks the next instrument
  EXPECT_EQ(Ui(*form).instrumentList->currentIndex(), 1);
  EXPECT_EQ(sent(), std::vector<std::uint32_t>{0x01C0});
}

// A plain test with its own fixture, because KeyboardTest clears the messages of the start, which
// are the ones examined here.
TEST(KeyboardStart, TheLoadSelectsTheFirstInstrumentWithoutSendingIt) {
  MainFormFixture f;
  f.start();
  for (const auto& call : f.midi.calls) {
    if (call.op == "msg") {
      // The mask drops the channel bits, so a program change on any channel would be caught.
      EXPECT_NE(call.message & 0xF0, 0xC0u) << "no program change at start";
    }
  }
  EXPECT_EQ(Ui(*f.form).instrumentList->currentIndex(), 0);
}

TEST_F(KeyboardTest, LabelsShowOnEveryWhiteKeyAndEndTheHandStudy) {
  // Starting from instrument 3 makes the later return to 0 visible.
  Ui(*form).instrumentList->setCurrentIndex(3);
  Ui(*form).bassStudyButton->click();
  ASSERT_TRUE(Ui(*form).bassStudyButton->isChecked());
  f.midi.calls.clear();
  Ui(*form).labelsButton->click();
  int labelled = 0;
  for (int i = 0; i < MainForm::kKeyCount; ++i) {
    const bool has = !Keys(*form).label(i).isNull();
    EXPECT_EQ(has, !keyboard::IsBlackKey(i)) << i;
    labelled += has ? 1 : 0;
    // Keys 15 to 68 are the bass range 15 to 46 and the treble range 31 to 68 taken together, so
    // no colour of either study may remain.
    if (i >= 15 && i <= 68) {
      EXPECT_EQ(KeyColor(*form, i), keyboard::NormalKeyColor(i)) << i;
    }
  }
  EXPECT_EQ(labelled, 52);
  EXPECT_FALSE(Ui(*form).bassStudyButton->isChecked());
  EXPECT_FALSE(ShowsStaffWhenPlayed(*form, study::Clef::kBass, 30));
  EXPECT_EQ(Ui(*form).instrumentList->currentIndex(), 0);
  const auto messages = sent();
  // Searched for, as the click may send other messages as well.
  EXPECT_NE(std::find(messages.begin(), messages.end(), 0x00C0u), messages.end())
      << "program 0 is sent";

  Ui(*form).labelsButton->click();
  for (int i = 0; i < MainForm::kKeyCount; ++i) EXPECT_TRUE(Keys(*form).label(i).isNull()) << i;
  EXPECT_TRUE(Ui(*form).labelPanel->isHidden());
}

TEST_F(KeyboardTest, TheStaffRangesGetTheirPlainColoursBack) {
  struct Case {
    const char* name;
    void (MainForm::*operation)();
    int low, high;
  } cases[] = {{"低音", &MainForm::ResetBassRange, 15, 46},
               {"高音", &MainForm::ResetTrebleRange, 31, 68}};
  for (const auto& c : cases) {
    // With all keys lit first, the reset shows its exact limits. It is repeated for each case
    // because keys 31 to 46 belong to both ranges.
    Keys(*form).paintRange(0, MainForm::kKeyCount - 1, kLitKey);
    (form->*c.operation)();
    for (int i = 0; i < MainForm::kKeyCount; ++i) {
      const bool inside = i >= c.low && i <= c.high;
      EXPECT_EQ(KeyColor(*form, i), inside ? keyboard::NormalKeyColor(i) : kLitKey)
          << c.name << " " << i;
    }
  }
}

TEST_F(KeyboardTest, TheMousePathShowsStaffPicturesDuringHandStudy) {
  struct Case {
    GraphicButton* box;
    int key;
    bool staff;
    study::Clef clef;
  } cases[] = {
      {Ui(*form).bassStudyButton, 40, true, study::Clef::kBass},
      {Ui(*form).bassStudyButton, 50, false, {}},
      {Ui(*form).bassStudyButton, 14, false, {}},
      {Ui(*form).trebleStudyButton, 40, true, study::Clef::kTreble},
      {Ui(*form).trebleStudyButton, 20, false, {}},
      {Ui(*form).trebleStudyButton, 68, true, study::Clef::kTreble},
  };
  for (const auto& c : cases) {
    // A click toggles the button, so a second one for the same study would switch it off.
    if (!c.box->isChecked()) c.box->click();
    ClickKey(*form, c.key);
    const QImage shown = Ui(*form).pictureArea->picture().toImage();
    // Drawn at the form's pixel ratio, since the images are compared pixel for pixel.
    const QImage want =
        c.staff ? study::StaffPicture(c.clef, c.key, form->devicePixelRatioF()).toImage()
                : testing::IdlePicture(*form);
    EXPECT_EQ(shown, want) << c.key;
  }
  f.midi.calls.clear();
  form->PlayComputerKey(kV, 0);
  // The picture is still the one for key 68 from the last case, not one for V's key 39.
  EXPECT_EQ(Ui(*form).pictureArea->picture().toImage(),
            study::StaffPicture(study::Clef::kTreble, 68).toImage())
      << "key presses never change the picture";
}

}  // namespace
}  // namespace quellwyn::app
