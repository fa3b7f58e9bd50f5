// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>

#include "app/main_form_fixture.h"
#include "base/midi_messages.h"
#include "practice/falling_notes_view.h"
#include "practice/keyboard_columns.h"
#include "practice/piece_files.h"

namespace quellwyn::app {
namespace {

using testing::MainFormFixture;
using testing::Ui;

// Piano keys are counted from 0 at A0, 21 below their MIDI note numbers: 39 + 21 = 60. keyRect and
// KeyColumnOf take this index, while noteOnSent takes the MIDI number.
constexpr int kMiddleC = 39;

// One bar of C D E F in the right hand.
constexpr char kScore[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1"><measure number="1">
    <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>
    <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>
    <note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration></note>
    <note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration></note>
    <note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration></note>
  </measure></part>
</score-partwise>
)";

// Each test gets a freshly started main form whose MIDI output and dialogs are recorded by the
// fixture. Tests act through menu actions, key events, mouse clicks or drops, then read back the
// recorded calls, the top-level windows or the settings file.
struct PracticeHandlersTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override {
    form = &f.start();
    // A chime going off mid-test could add messages of its own to the record the tests read.
    Ui(*form).chimeTimer->stop();
    // Whatever was sent during start-up is dropped, so a recorded note comes from the test's own
    // actions.
    f.midi.calls.clear();
  }
  QWidget* practiceWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowTitle() == QStringLiteral("乐曲练习") && top->isVisible()) return top;
    }
    return nullptr;
  }
  // Hidden windows count here, unlike in practiceWindow, so a second window is noticed even if it
  // was never shown.
  int practiceWindows() {
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      count += top->windowTitle() == QStringLiteral("乐曲练习");
    return count;
  }
  void openFromMenu() {
    form->findChild<QAction*>(QStringLiteral("practiceItem"))->trigger();
    QCoreApplication::processEvents();
  }
  // The file is closed, and so flushed, when it goes out of scope on return; callers can read the
  // path at once.
  QString writeScore(const QString& name) {
    const QString path = f.dataDir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(kScore);
    return path;
  }
  // A message packs the status in its low byte, the note in the next and the velocity from bit 16
  // up. For 0x643C90 that gives status 0x90, note 0x3C = 60 and velocity 100. Masking with 0xF0
  // ignores the channel, and velocity 0 is refused because MIDI treats such a note-on as a
  // note-off.
  bool noteOnSent(int midiNote) const {
    for (std::uint32_t m : f.midi.messages()) {
      if ((m & 0xF0) == midi::status::kNoteOn && ((m >> 8) & 0x7F) == std::uint32_t(midiNote) &&
          (m >> 16) > 0)
        return true;
    }
    return false;
  }
  // sendEvent delivers straight to the target before returning, so the window needs no keyboard
  // focus and the result can be checked on the next line.
  void key(QWidget* target, QEvent::Type type, int qtKey) {
    QKeyEvent event(type, qtKey, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
};

TEST_F(PracticeHandlersTest, TheLoudspeakerMenuOpensOnePracticeWindow) {
  EXPECT_EQ(practiceWindow(), nullptr);
  openFromMenu();
  ASSERT_NE(practiceWindow(), nullptr);
  openFromMenu();
  EXPECT_EQ(practiceWindows(), 1);
}

TEST_F(PracticeHandlersTest, KeysTypedInThePracticeWindowPlayAsInThePiano) {
  openFromMenu();
  QWidget* window = practiceWindow();
  ASSERT_NE(window, nullptr);
  // V is middle C among the sixteen keys.
  key(window, QEvent::KeyPress, Qt::Key_V);
  EXPECT_TRUE(noteOnSent(60));
  // And the full keyboard: Z is C3, held until let go.
  form->findChild<QAction*>(QStringLiteral("fullKeyboardItem"))->trigger();
  // Forgets the notes from V, so the checks below see only what Z sends.
  f.midi.calls.clear();
  key(window, QEvent::KeyPress, Qt::Key_Z);
  EXPECT_TRUE(noteOnSent(48));
  key(window, QEvent::KeyRelease, Qt::Key_Z);
  const auto sent = f.midi.messages();
  ASSERT_FALSE(sent.empty());
  // The low 16 bits hold status and note, so the release velocity doesn't matter. The press is
  // still in the list, hence the look at the last message.
  EXPECT_EQ(sent.back() & 0xFFFF, midi::NoteOffMessage(48, 0, 0) & 0xFFFF);
}

TEST_F(PracticeHandlersTest, ANotePlayedOnThePianoLightsItsKeyInThePracticeWindow) {
  openFromMenu();
  auto* view = practiceWindow()->findChild<practice::FallingNotesView*>();
  ASSERT_NE(view, nullptr);
  view->resize(1040, 400);
  // Grabs the view anew on each call and samples the middle of middle C's column, 4 logical pixels
  // above the bottom. The grabbed image is in device pixels, hence the scaling: at height 400 and
  // ratio 2, the row is 396 * 2 = 792.
  auto keyFace = [&] {
    const QImage image = view->grab().toImage();
    const practice::KeyColumn column = practice::KeyColumnOf(kMiddleC, view->width());
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>((column.left + column.width / 2) * dpr),
                            static_cast<int>((view->height() - 4) * dpr));
  };
  // Without this check first, a key that always had the played colour would pass.
  EXPECT_NE(keyFace(), practice::FallingNotesView::PlayedColor());
  // Low on the white key, below the black key beside it.
  const QRect c = testing::Keys(*form).keyRect(kMiddleC);
  // The click both presses and releases, so the colour is expected to remain after the key is let
  // go.
  QTest::mouseClick(&testing::Keys(*form), Qt::LeftButton, {}, QPoint(c.center().x(), c.bottom() - 10));
  EXPECT_EQ(keyFace(), practice::FallingNotesView::PlayedColor());
}

TEST_F(PracticeHandlersTest, APieceDroppedOnThePianoOpensInThePracticeWindow) {
  const QString path = writeScore(QStringLiteral("欢乐颂.musicxml"));
  // The events keep only a pointer to this data, so it has to outlive both of them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &drop);
  EXPECT_NE(practiceWindow(), nullptr);
  EXPECT_EQ(practice::LoadRecentPieces(f.dataDir.filePath(QStringLiteral("settings.ini"))),
            QStringList{path});
  EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST_F(PracticeHandlersTest, APieceThatCannotBeReadSaysWhy) {
  const QString path = f.dataDir.filePath(QStringLiteral("broken.mid"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  // MThd opens a standard MIDI file, but plain text stands where the header's length belongs.
  file.write("MThd but nothing after it");
  // The file object is still in scope when the piece is opened, so the bytes must be flushed by
  // hand here.
  file.close();
  form->OpenPiece(path);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  // Only the opening words are compared; the reason that follows them may change freely.
  EXPECT_TRUE(f.dialogs.shown[0].text.startsWith(QStringLiteral("无法打开乐曲：")));
  // A piece that failed to open must not enter the recent list, where a successful drop does.
  EXPECT_TRUE(practice::LoadRecentPieces(f.dataDir.filePath(QStringLiteral("settings.ini"))).isEmpty());
}

}  // namespace
}  // namespace quellwyn::app
