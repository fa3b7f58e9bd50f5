// SPDX-License-Identifier: GPL-3.0-or-later
// What a played note does, from each source the learner plays: sound, light, the quiz's answer,
// the take and the hand-study picture, with and without a verdict on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <optional>

#include "app/main_form_fixture.h"
#include "study/staff_picture.h"
#include "study/verdict_window.h"
#include "support/fake_midi_inputs.h"

namespace quellwyn::app {
namespace {

using keyboard::kLitKey;
using keyboard::kRightAnswer;
using testing::FakeMidiInputs;
using testing::KeyColor;
using testing::KeyRectInWindow;
using testing::Keys;
using testing::MainFormFixture;
using testing::Quiz;
using testing::Ui;
using testing::VerdictShown;

// G3, the answer to the first question of list A, and C4. Both lie in the treble study range and
// within reach of the sixteen keys (Z, V) and of the full keyboard (B, Q).
constexpr int kG3 = 34, kC4 = 39;

enum class Moment {
  kFree,      // no quiz
  kQuestion,  // a question waits for its answer
  kVerdict,   // a verdict is on screen: the notes are played while it shows
};

struct NoteCase {
  const char* name;
  NoteSource source;
  Moment moment;
  bool recording;
  bool handStudy;
  std::vector<int> struck;  // the keys struck in turn; a source that holds keys holds them all
  // What the learner meets.
  std::vector<int> sounded;             // note-ons, in order
  std::optional<std::vector<int>> lit;  // keys lit afterwards; the mouse lights its own
  std::optional<int> answer;            // the key the quiz judges
  std::vector<int> recorded;            // the notes of the take
  std::optional<int> picture;           // the key whose staff picture shows
};

void PrintTo(const NoteCase& c, std::ostream* os) {
  *os << c.name;
}

using K = NoteSource;
using M = Moment;
// clang-format off
const std::vector<NoteCase> kNoteCases = {
    // name, source, moment, recording, hand study, struck: sounded, lit, answer, take, picture
    {"computer keys play one note at a time", K::kComputerKeys, M::kFree, false, false,
     {kG3, kC4}, {kG3, kC4}, {{kC4}}, {}, {}, {}},
    {"computer keys in a take", K::kComputerKeys, M::kFree, true, false, {kG3, kC4},
     {kG3, kC4}, {{kC4}}, {}, {kG3, kC4}, {}},
    {"computer keys show no staff in hand study", K::kComputerKeys, M::kFree, false, true,
     {kC4}, {kC4}, {{kC4}}, {}, {}, {}},
    {"a second computer key corrects the answer", K::kComputerKeys, M::kQuestion, false, false,
     {kC4, kG3}, {kC4, kG3}, {{kG3}}, kG3, {}, {}},
    {"computer key during the verdict", K::kComputerKeys, M::kVerdict, false, false, {kC4},
     {kC4}, {{kC4}}, {}, {}, {}},

    {"mouse", K::kMouse, M::kFree, false, false, {kC4}, {kC4}, {}, {}, {}, {}},
    {"mouse in a take", K::kMouse, M::kFree, true, true, {kG3, kC4}, {kG3, kC4}, {}, {},
     {kG3, kC4}, {}},
    {"mouse in hand study", K::kMouse, M::kFree, false, true, {kC4}, {kC4}, {}, {}, {}, kC4},
    {"a second click corrects the answer", K::kMouse, M::kQuestion, false, false, {kC4, kG3},
     {kC4, kG3}, {}, kG3, {}, {}},
    {"mouse during the verdict", K::kMouse, M::kVerdict, false, false, {kC4}, {kC4}, {}, {},
     {}, {}},

    {"full keyboard chord", K::kFullKeyboard, M::kFree, false, false, {kG3, kC4}, {kG3, kC4},
     {{kG3, kC4}}, {}, {}, {}},
    {"full keyboard chord in a take", K::kFullKeyboard, M::kFree, true, true, {kG3, kC4},
     {kG3, kC4}, {{kG3, kC4}}, {}, {kG3, kC4}, {}},
    {"full keyboard in hand study", K::kFullKeyboard, M::kFree, false, true, {kG3, kC4},
     {kG3, kC4}, {{kG3, kC4}}, {}, {}, kC4},
    {"a full keyboard chord answers with its first note", K::kFullKeyboard, M::kQuestion, false,
     false, {kC4, kG3}, {kC4, kG3}, {{kG3, kC4}}, kC4, {}, {}},
    {"full keyboard during the verdict", K::kFullKeyboard, M::kVerdict, false, false, {kC4},
     {kC4}, {{kC4}}, {}, {}, {}},

    {"MIDI chord", K::kMidiKeyboard, M::kFree, false, false, {kG3, kC4}, {kG3, kC4},
     {{kG3, kC4}}, {}, {}, {}},
    {"MIDI chord in a take", K::kMidiKeyboard, M::kFree, true, true, {kG3, kC4}, {kG3, kC4},
     {{kG3, kC4}}, {}, {kG3, kC4}, {}},
    {"MIDI in hand study", K::kMidiKeyboard, M::kFree, false, true, {kG3}, {kG3}, {{kG3}}, {},
     {}, kG3},
    {"a MIDI chord answers with its first note", K::kMidiKeyboard, M::kQuestion, false, false,
     {kC4, kG3}, {kC4, kG3}, {{kG3, kC4}}, kC4, {}, {}},
    {"MIDI during the verdict", K::kMidiKeyboard, M::kVerdict, false, false, {kC4}, {kC4},
     {{kC4}}, {}, {}, {}},
};
// clang-format on

class NotePathTable : public ::testing::TestWithParam<NoteCase> {
 protected:
  FakeMidiInputs inputs;
  MainFormFixture f;
  MainForm* form = nullptr;
  int keysTold = 0;

  void SetUp() override {
    inputs.ports = {FakeMidiInputs::Hardware("keys")};
    f.midiInputs = &inputs;
    form = &f.start();
    Ui(*form).chimeTimer->stop();
    auto* path = form->findChild<NotePath*>();
    ASSERT_NE(path, nullptr);
    QObject::connect(path, &NotePath::notePlayed, [this] { ++keysTold; });
    if (GetParam().source == K::kFullKeyboard)
      form->findChild<QAction*>(QStringLiteral("fullKeyboardItem"))->trigger();
  }

  void strike(NoteSource source, int key) {
    switch (source) {
      case K::kComputerKeys:
        form->PlayComputerKey(key == kG3 ? 'Z' : 'V', 0);
        break;
      case K::kFullKeyboard: {
        QKeyEvent press(QEvent::KeyPress, key == kG3 ? Qt::Key_B : Qt::Key_Q, Qt::NoModifier);
        QApplication::sendEvent(Ui(*form).pictureArea, &press);
        break;
      }
      case K::kMouse: {
        QWidget& keys = Keys(*form);
        // The lower face of a white key: its upper part lies beside the black keys.
        const QRect face = KeyRectInWindow(*form, key);
        const QPoint at = keys.mapFrom(form, QPoint(face.center().x(), face.bottom() - 4));
        QTest::mousePress(&keys, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&keys, Qt::LeftButton, {}, at);
        break;
      }
      case K::kMidiKeyboard: {
        const int before = keysTold;
        const auto note = static_cast<std::uint8_t>(key + 21);
        ASSERT_TRUE(inputs.send("keys", {0x90, note, 100}, [&] { return keysTold > before; }));
        break;
      }
      case K::kPlayer:
        FAIL() << "the player is no learner's source";
    }
  }

  std::vector<int> soundedKeys() const {
    std::vector<int> keys;
    for (const std::uint32_t message : f.midi.messages()) {
      if ((message & 0xF0) == 0x90 && (message >> 16 & 0x7F) > 0)
        keys.push_back(static_cast<int>(message >> 8 & 0x7F) - 21);
    }
    return keys;
  }
  std::vector<int> litKeys() {
    std::vector<int> lit;
    for (int i = 0; i < MainForm::kKeyCount; ++i) {
      if (KeyColor(*form, i) == kLitKey) lit.push_back(i);
    }
    return lit;
  }
  std::vector<int> takeNotes() const {
    // "count-note-count-note-...-END"
    const QStringList fields = f.savedTake().split(QLatin1Char('-'));
    std::vector<int> notes;
    for (qsizetype i = 1; i < fields.size(); i += 2) notes.push_back(fields[i].toInt());
    return notes;
  }
};

TEST_P(NotePathTable, EachSourceMeetsTheSameRules) {
  const NoteCase& c = GetParam();
  if (c.handStudy) {
    Ui(*form).trebleStudyButton->setChecked(true);
    form->ToggleTrebleStudy();
  }
  if (c.recording) form->ToggleRecording();
  if (c.moment != Moment::kFree) {
    form->StartQuiz(0);
    Quiz(*form).AskNextQuestion();
  }
  const QImage before = Ui(*form).pictureArea->picture().toImage();
  f.midi.calls.clear();
  if (c.moment == Moment::kVerdict) {
    // A right answer by the mouse; the case's notes are played while its verdict shows.
    strike(K::kMouse, kG3);
    f.midi.calls.clear();
    f.onModal = [&](QDialog& dialog) {
      EXPECT_EQ(VerdictShown(dialog), QStringLiteral("正 确"));
      for (const int key : c.struck) strike(c.source, key);
      EXPECT_EQ(soundedKeys(), c.sounded) << "notes sound while the verdict shows";
      static_cast<study::VerdictWindow&>(dialog).CloseAndStopNote();
    };
    Quiz(*form).JudgeAnswer();
    ASSERT_EQ(f.modalsShown, 1);
    // The key judged right gets its colour back; had a later note answered, that one would.
    EXPECT_NE(KeyColor(*form, kG3), kRightAnswer) << "a note played during the verdict answered it";
    return;
  }
  for (const int key : c.struck) strike(c.source, key);
  EXPECT_EQ(soundedKeys(), c.sounded);
  if (c.lit) {
    EXPECT_EQ(litKeys(), *c.lit);
  }
  if (c.picture) {
    EXPECT_EQ(
        Ui(*form).pictureArea->picture().toImage(),
        study::StaffPicture(study::Clef::kTreble, *c.picture, form->devicePixelRatioF()).toImage());
  } else if (c.moment == Moment::kFree) {
    EXPECT_EQ(Ui(*form).pictureArea->picture().toImage(), before) << "the picture stays";
  }
  if (c.moment == Moment::kQuestion) {
    QString verdict;
    f.onModal = [&](QDialog& dialog) {
      verdict = VerdictShown(dialog);
      static_cast<study::VerdictWindow&>(dialog).CloseAndStopNote();
    };
    Quiz(*form).JudgeAnswer();
    ASSERT_TRUE(c.answer.has_value());
    EXPECT_EQ(verdict, *c.answer == kG3 ? QStringLiteral("正 确") : QStringLiteral("错 误"));
  }
  if (c.recording) {
    form->ToggleRecording();
    EXPECT_EQ(takeNotes(), c.recorded) << f.savedTake().toStdString();
  }
}

std::string NoteCaseName(const ::testing::TestParamInfo<NoteCase>& c) {
  std::string name;
  for (const char* ch = c.param.name; *ch; ++ch)
    name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sources, NotePathTable, ::testing::ValuesIn(kNoteCases), NoteCaseName);

}  // namespace
}  // namespace quellwyn::app
