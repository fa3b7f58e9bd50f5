// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_window.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "practice/piece_files.h"
#include "practice/score_panel.h"
#include "songs/songbook.h"

namespace quellwyn::practice {
namespace {

// Drives the practice window as a user, a keyboard or a screen reader would, and checks what it
// shows, stores and passes on. The window gets its clock, dialogs, settings path and callbacks
// from outside, so the tests put recorders and a temporary directory in their place. Widgets are
// found by accessible name, which makes those names part of what is tested. No audio thread runs:
// a seek is taken when a test advances the clock itself. This fake stands in for the dialogs,
// keeping message texts and answering the file question with a preset path.
class FakePracticeDialogs final : public PracticeDialogs {
 public:
  std::vector<QString> shown;
  QString fileToOpen;
  void message(const QString&, const QString& text) override { shown.push_back(text); }
  QString openFileName(const QString&, const QString&) override { return fileToOpen; }
};

// A Standard MIDI File of one track: middle C for a quarter note.
QByteArray OneNoteMidi() {
  // Each event follows its delta time. The note starts at 0 with velocity 80, and 0x83 0x60 is a
  // variable-length number, 3 * 128 + 96 = 480 ticks, before the note-off. FF 2F 00 ends the
  // track.
  const char track[] = {0x00, char(0x90), 60, 80, char(0x83), 0x60, char(0x80), 60, 0,
                        0x00, char(0xFF), 0x2F, 0x00};
  // The length is given because the header holds zero bytes, at which a plain C string would stop.
  // It declares format 0, one track and 0x01E0 = 480 ticks to the quarter, so the note's 480 ticks
  // are one quarter.
  QByteArray bytes("MThd\0\0\0\6\0\0\0\1\1\xE0", 14);
  // The chunk length is four bytes, highest first. Three are the zeros in the literal and the last
  // is the size, 13 here, so this form holds for tracks under 256 bytes.
  bytes += QByteArray("MTrk\0\0\0", 7) + char(sizeof track);
  bytes += QByteArray(track, sizeof track);
  return bytes;
}

// Returns the full path. The file is closed when the function ends, so its bytes are written out
// before a caller opens it.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// The order of the members matters: the window is built from those above it and destroyed before
// them, so its references and callbacks stay valid for its whole life. A new member that the
// window uses belongs above it.
struct Fixture {
  QTemporaryDir dir;
  songs::PracticeClock clock;
  FakePracticeDialogs dialogs;
  // One entry for each call of setPrograms, so the size tells how often the synth was given new
  // programs.
  std::vector<std::vector<int>> programsSet;
  PracticeWindow window{{.clock = clock,
                         .dialogs = dialogs,
                         .settingsFile = dir.filePath(QStringLiteral("settings.ini")),
                         .songLogPath = dir.filePath(QStringLiteral("song-log.jsonl")),
                         .nowNs = [] { return std::int64_t{1'000'000'000}; },
                         .setPrograms = [this](const std::vector<int>& p) { programsSet.push_back(p); }}};

  // Gives the first descendant of type T with this accessible name, or null. The play button's
  // name changes while a piece plays, so a test that clicks it should keep the pointer instead of
  // looking it up again.
  template <typename T>
  T* Named(const QString& name) {
    for (T* widget : window.findChildren<T*>()) {
      if (widget->accessibleName() == name) return widget;
    }
    return nullptr;
  }
  // The rows' texts from top to bottom, copied, so that a list taken before an action can be
  // compared with one taken after it.
  QStringList Songs() {
    QStringList texts;
    auto* list = Named<QListWidget>(QStringLiteral("曲目"));
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
};

// A window whose typed keys the piano would get are recorded: the key, and whether it went down.
struct TypingFixture {
  // As in Fixture, what the window uses is declared before it, the list of forwarded keys
  // included.
  QTemporaryDir dir;
  songs::PracticeClock clock;
  FakePracticeDialogs dialogs;
  std::vector<std::pair<int, bool>> forwarded;
  PracticeWindow window{{.clock = clock,
                         .dialogs = dialogs,
                         .settingsFile = dir.filePath(QStringLiteral("settings.ini")),
                         .nowNs = [] { return std::int64_t{0}; },
                         .forwardKey = [this](QKeyEvent& event, bool down) {
                           forwarded.emplace_back(event.key(), down);
                         }}};
};

TEST(PracticeWindow, IsTitledAndEveryControlHasANameAScreenReaderReads) {
  Fixture f;
  EXPECT_EQ(f.window.windowTitle(), QStringLiteral("乐曲练习"));
  int controls = 0;
  // The search covers nested children too, so a control added anywhere in the window needs a name
  // to pass.
  for (QWidget* widget : f.window.findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget) &&
        !qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QListWidget*>(widget))
      continue;
    // A scroll bar is a QAbstractSlider and gets through the test above, though the window does
    // not name it.
    if (qobject_cast<QScrollBar*>(widget)) continue;  // the list's own
    ++controls;
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
  }
  for (const char* name : {"播放", "从头开始", "欣赏", "等待", "跟弹", "双手", "右手", "左手",
                           "循环", "打开乐曲…", "瀑布", "五线谱", "简谱"}) {
    EXPECT_NE(f.Named<QAbstractButton>(QString::fromUtf8(name)), nullptr) << name;
  }
  EXPECT_NE(f.Named<QAbstractSpinBox>(QStringLiteral("速度")), nullptr);
  // A floor on the count, so that the check on names cannot pass merely because the loop found
  // hardly any controls.
  EXPECT_GE(controls, 14);
}

TEST(PracticeWindow, APieceOpensInListeningAndPlayTurnsIntoPause) {
  Fixture f;
  ASSERT_FALSE(songs::Songbook().empty());
  ASSERT_TRUE(f.window.OpenSongbookPiece(songs::Songbook().front().id));
  EXPECT_TRUE(f.Named<QAbstractButton>(QStringLiteral("欣赏"))->isChecked());
  EXPECT_TRUE(f.Named<QAbstractButton>(QStringLiteral("双手"))->isChecked());
  ASSERT_EQ(f.programsSet.size(), 1u);
  // One program for each of the sixteen MIDI channels.
  EXPECT_EQ(f.programsSet[0].size(), 16u);
  auto* play = f.Named<QPushButton>(QStringLiteral("播放"));
  ASSERT_NE(play, nullptr);
  play->click();
  EXPECT_EQ(play->text(), QStringLiteral("暂停"));
  // The accessible name has to change along with the text, or a screen reader would still announce
  // play while the piece runs.
  EXPECT_EQ(play->accessibleName(), QStringLiteral("暂停"));
  play->click();
  EXPECT_EQ(play->text(), QStringLiteral("播放"));
  // The modes are one choice of three.
  f.Named<QAbstractButton>(QStringLiteral("跟弹"))->click();
  EXPECT_TRUE(f.Named<QAbstractButton>(QStringLiteral("跟弹"))->isChecked());
  EXPECT_FALSE(f.Named<QAbstractButton>(QStringLiteral("欣赏"))->isChecked());
  // A screen reader checks a button through its toggle action, without a click: the mode is
  // taken all the same, and the next look at the controller keeps it.
  f.Named<QAbstractButton>(QStringLiteral("等待"))->setChecked(true);
  play->click();
  EXPECT_TRUE(f.Named<QAbstractButton>(QStringLiteral("等待"))->isChecked());
  EXPECT_FALSE(f.Named<QAbstractButton>(QStringLiteral("跟弹"))->isChecked());
  play->click();
  auto* tempo = qobject_cast<QSpinBox*>(f.Named<QAbstractSpinBox>(QStringLiteral("速度")));
  EXPECT_EQ(tempo->minimum(), 25);
  EXPECT_EQ(tempo->maximum(), 200);
  EXPECT_EQ(tempo->singleStep(), 5);
}

TEST(PracticeWindow, AFileThatCannotBeReadSaysWhyAndChangesNothing) {
  Fixture f;
  // A good file comes first, so there is a list, a recent entry and a set of programs for the
  // failure to leave alone.
  const QString good = Write(f.dir, QStringLiteral("good.mid"), OneNoteMidi());
  ASSERT_TRUE(f.window.OpenFile(good)) << (f.dialogs.shown.empty() ? QString() : f.dialogs.shown[0]).toStdString();
  const QStringList before = f.Songs();
  // The content does not begin with the MThd chunk, so the ending passes and the reading fails.
  const QString bad = Write(f.dir, QStringLiteral("bad.mid"), "RIFF this is no MIDI file");
  EXPECT_FALSE(f.window.OpenFile(bad));
  // Exactly one message also shows that opening the good file raised none.
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_TRUE(f.dialogs.shown[0].startsWith(QStringLiteral("无法打开乐曲：")));
  EXPECT_GT(f.dialogs.shown[0].size(), QStringLiteral("无法打开乐曲：").size()) << "and the reason";
  EXPECT_EQ(f.Songs(), before);
  EXPECT_EQ(LoadRecentPieces(f.dir.filePath(QStringLiteral("settings.ini"))), QStringList{good});
  EXPECT_EQ(f.programsSet.size(), 1u) << "the synth keeps the piece it had";
}

TEST(PracticeWindow, TheSongListIsTheSongbookThenTheLastTwentyFilesNewestFirst) {
  Fixture f;
  // Files 0 to 21 are opened. Twenty are kept, so 21 is the first of them and 2 the last, while 0
  // and 1 are gone.
  for (int i = 0; i < 22; ++i)
    ASSERT_TRUE(f.window.OpenFile(Write(f.dir, QStringLiteral("piece%1.mid").arg(i), OneNoteMidi())));
  const QStringList songs = f.Songs();
  // The size of the songbook is also the row of the first recent file, as the files follow the
  // book.
  const int book = static_cast<int>(songs::Songbook().size());
  ASSERT_EQ(songs.size(), book + kMaxRecentPieces);
  EXPECT_TRUE(songs[0].startsWith(QString::fromStdString(songs::Songbook().front().title)));
  EXPECT_TRUE(songs[book].startsWith(QStringLiteral("piece21.mid")));
  EXPECT_TRUE(songs.back().startsWith(QStringLiteral("piece2.mid")));
}

TEST(PracticeWindow, TheViewChosenIsShownAloneKeepsThePieceGoingAndIsRemembered) {
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("settings.ini"));
  songs::PracticeClock clock;
  FakePracticeDialogs dialogs;
  const auto nowNs = [] { return std::int64_t{1'000'000'000}; };
  {
    // The inner block destroys this window before the second is built from the same settings file,
    // as a restart of the program would.
    PracticeWindow window({.clock = clock, .dialogs = dialogs, .settingsFile = settings, .nowNs = nowNs});
    EXPECT_EQ(window.pieceView(), PieceView::kFalling) << "the falling notes until a choice";
    ASSERT_TRUE(window.OpenSongbookPiece(songs::Songbook().front().id));
    // isVisible is true only when the parents are shown as well, so without this the count of
    // visible views below would be 0.
    window.show();
    // Both buttons are looked up before anything plays, while the play button still bears the name
    // searched for.
    QAbstractButton* play = nullptr;
    QAbstractButton* staff = nullptr;
    for (auto* b : window.findChildren<QAbstractButton*>()) {
      if (b->accessibleName() == QStringLiteral("播放")) play = b;
      if (b->accessibleName() == QStringLiteral("五线谱")) staff = b;
    }
    ASSERT_TRUE(play && staff);
    play->click();
    // A screen reader's toggle checks the button without a click.
    staff->toggle();
    EXPECT_EQ(window.pieceView(), PieceView::kStaff);
    EXPECT_EQ(play->text(), QStringLiteral("暂停")) << "switching views does not stop the piece";
    const auto* stack = window.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    int shown = 0;
    // Each bool adds 0 or 1, so a sum of 1 means that a single page of the stack is visible.
    for (int i = 0; i < stack->count(); ++i) shown += stack->widget(i)->isVisible();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(stack->currentWidget()->accessibleName(), QStringLiteral("乐谱：五线谱"));
    for (auto* b : window.findChildren<QAbstractButton*>()) {
      if (b->accessibleName() == QStringLiteral("简谱")) b->toggle();
    }
    EXPECT_EQ(window.pieceView(), PieceView::kNumbered);
    EXPECT_EQ(stack->currentWidget()->accessibleName(), QStringLiteral("乐谱：简谱"));
    // Choosing the numbered view took the check off this button, so the toggle sets it again. The
    // staff is then the last choice, and it differs from the view a new window starts with.
    staff->toggle();
  }
  PracticeWindow reopened({.clock = clock, .dialogs = dialogs, .settingsFile = settings, .nowNs = nowNs});
  EXPECT_EQ(reopened.pieceView(), PieceView::kStaff);
}

TEST(PracticeWindow, ItsSizeAndPlaceAreRememberedInTheSettingsFile) {
  QTemporaryDir dir;
  songs::PracticeClock clock;
  FakePracticeDialogs dialogs;
  // Both windows share these dependencies, and so the settings file that carries the geometry from
  // one to the other.
  const PracticeWindowDeps deps{.clock = clock,
                                .dialogs = dialogs,
                                .settingsFile = dir.filePath(QStringLiteral("settings.ini")),
                                .nowNs = [] { return std::int64_t{0}; }};
  {
    PracticeWindow window(deps);
    window.setGeometry(120, 80, 900, 600);
    window.show();
    window.close();
  }
  PracticeWindow again(deps);
  // This window is never shown, so its size and place must already be restored when it is
  // constructed.
  EXPECT_EQ(again.size(), QSize(900, 600));
  EXPECT_EQ(again.geometry().topLeft(), QPoint(120, 80));
}

TEST(PracticeWindow, KeysTypedOnTheSongListPlayAndItsArrowsStillMoveInIt) {
  TypingFixture f;
  PracticeWindow& window = f.window;
  auto& forwarded = f.forwarded;
  QListWidget* list = nullptr;
  // The loop keeps the last list it finds, which is enough while the window has one.
  for (QListWidget* l : window.findChildren<QListWidget*>()) list = l;
  ASSERT_NE(list, nullptr);
  // Starting from row 0 gives the Down key a known result, row 1.
  list->setCurrentRow(0);
  auto send = [&](QEvent::Type type, int key, const QString& text) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    // The event goes straight to the list and is handled before the call returns, so the test
    // needs neither keyboard focus nor an event loop.
    QApplication::sendEvent(list, &event);
  };
  send(QEvent::KeyPress, Qt::Key_V, QStringLiteral("v"));
  send(QEvent::KeyRelease, Qt::Key_V, QStringLiteral("v"));
  send(QEvent::KeyPress, Qt::Key_Comma, QStringLiteral(","));
  EXPECT_EQ(forwarded, (std::vector<std::pair<int, bool>>{
                           {Qt::Key_V, true}, {Qt::Key_V, false}, {Qt::Key_Comma, true}}));
  send(QEvent::KeyPress, Qt::Key_Down, QString());
  EXPECT_EQ(list->currentRow(), 1);
  // Still the three events from before: the arrow moved the list and did not reach the piano.
  EXPECT_EQ(forwarded.size(), 3u);
}

TEST(PracticeWindow, ReadsAsAWindowOnTheAccessibilityBusAsTheStudyRecordDoes) {
  Fixture f;
  // The interface is queried inside the process, so no screen reader has to be running.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&f.window);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("乐曲练习"));
  EXPECT_GT(window->childCount(), 0) << "its controls are still its children";
}

// What a screen reader finds in the score panel: each child's name.
QStringList ScoreLabels(ScorePanel& panel) {
  QStringList names;
  QAccessibleInterface* score = QAccessible::queryAccessibleInterface(&panel);
  for (int i = 0; i < score->childCount(); ++i) names << score->child(i)->text(QAccessible::Name);
  return names;
}

TEST(ScorePanel, HasNoLabelsUntilAPassAndNoneLeftOnceCleared) {
  ScorePanel panel;
  EXPECT_TRUE(panel.isHidden());
  EXPECT_EQ(ScoreLabels(panel), QStringList{}) << "nothing reads 成绩 but the panel itself";
  // Two on time, one early and one late make up the four notes. The missed count is left at its
  // default and is expected to show as 0.
  PassResult pass;
  pass.score.notes = 4;
  pass.score.onTime = 2;
  pass.score.early = 1;
  pass.score.late = 1;
  pass.score.wrong = 1;
  pass.score.barAccuracy = {0.75};
  panel.Show(pass);
  EXPECT_FALSE(panel.isHidden());
  EXPECT_EQ(ScoreLabels(panel),
            (QStringList{QStringLiteral("准确率 75%"),
                         QStringLiteral("准时 2　偏早 1　偏晚 1\n漏弹 0　错音 1"),
                         QStringLiteral("各小节准确率")}));
  // Hiding the panel is not enough here: the labels must be gone from its accessible children and
  // its text must be empty.
  panel.Clear();
  EXPECT_TRUE(panel.isHidden());
  EXPECT_EQ(ScoreLabels(panel), QStringList{});
  EXPECT_EQ(panel.Text(), QString());
}

TEST(PracticeWindow, LettersTypedOnItsNumberBoxesAndSliderPlayWhileDigitsAndArrowsStayTheirs) {
  TypingFixture f;
  PracticeWindow& window = f.window;
  auto& forwarded = f.forwarded;
  ASSERT_TRUE(window.OpenSongbookPiece(songs::Songbook().front().id));
  // Unlike Fixture's search this one takes widgets of any type, as the cases below mix number
  // boxes with a slider.
  auto named = [&window](const QString& name) -> QWidget* {
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (widget->accessibleName() == name) return widget;
    }
    return nullptr;
  };
  // The slider's place shows once the clock has taken the seek, so its own move is what it did.
  int sliderMoves = 0;
  for (auto* slider : window.findChildren<QAbstractSlider*>())
    QObject::connect(slider, &QAbstractSlider::actionTriggered, [&sliderMoves] { ++sliderMoves; });
  // Gives both kinds of control one comparable string: a box its text, a slider the number of
  // actions triggered so far.
  auto valueOf = [&sliderMoves](QWidget* control) {
    if (auto* box = qobject_cast<QAbstractSpinBox*>(control)) return box->text();
    return QString::number(sliderMoves);
  };
  struct Typed {
    const char* control;
    int key;
    const char* text;
    bool plays;
    bool changesTheControl;
  };
  // The cases run in order on one window and changes carry over, so each compares with the value
  // just before its own key.
  const Typed cases[] = {
      {"速度", Qt::Key_V, "v", true, false},
      {"速度", Qt::Key_Up, "", false, true},
      {"速度", Qt::Key_Backspace, "\b", false, true},
      {"从第几小节", Qt::Key_M, "m", true, false},
      {"到第几小节", Qt::Key_Comma, ",", true, false},
      {"到第几小节", Qt::Key_Down, "", false, true},
      {"位置（小节）", Qt::Key_N, "n", true, false},
      {"位置（小节）", Qt::Key_Right, "", false, true},
      {"位置（小节）", Qt::Key_End, "", false, true},
  };
  for (const Typed& typed : cases) {
    SCOPED_TRACE(std::string(typed.control) + " " + typed.text);
    QWidget* control = named(QString::fromUtf8(typed.control));
    ASSERT_NE(control, nullptr);
    // A disabled widget does not handle keys itself, so the case would say nothing about who gets
    // them.
    ASSERT_TRUE(control->isEnabled());
    const QString before = valueOf(control);
    // Emptied for each case, so that keys from the one before do not count.
    forwarded.clear();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, typed.key, Qt::NoModifier, QString::fromUtf8(typed.text));
      QApplication::sendEvent(control, &event);
    }
    if (typed.plays) {
      EXPECT_EQ(forwarded, (std::vector<std::pair<int, bool>>{{typed.key, true}, {typed.key, false}}));
    } else {
      // A key the control does nothing with on its release goes on to the window, harmlessly.
      EXPECT_EQ(std::ranges::count(forwarded, true, &std::pair<int, bool>::second), 0);
    }
    EXPECT_EQ(valueOf(control) != before, typed.changesTheControl)
        << before.toStdString() << " -> " << valueOf(control).toStdString();
  }
  // A digit is the number box's: typed after its text is gone, it is the new number.
  QWidget* tempo = named(QStringLiteral("速度"));
  forwarded.clear();
  // This removes the text and not just the selection, so the digits that follow make up the whole
  // number.
  qobject_cast<QAbstractSpinBox*>(tempo)->clear();
  // The 5 alone lies below the box's minimum of 25, so it has to stand as unfinished input until
  // the 0 makes it 50.
  for (const auto& [key, text] : {std::pair{Qt::Key_5, "5"}, std::pair{Qt::Key_0, "0"}}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
    QApplication::sendEvent(tempo, &event);
  }
  EXPECT_TRUE(forwarded.empty());
  EXPECT_EQ(valueOf(tempo), QStringLiteral("50 %"));
}

TEST(PracticeWindow, ASeekWhilePausedShowsTheBarChosenOnceTheClockTakesIt) {
  Fixture f;
  ASSERT_TRUE(f.window.OpenSongbookPiece(songs::Songbook().front().id));
  auto* slider = f.Named<QAbstractSlider>(QStringLiteral("位置（小节）"));
  // The slider counts in bars, so its maximum is the number of the last bar and also the total the
  // label shows.
  const int last = slider->maximum();
  ASSERT_GT(last, 2);
  QLabel* place = nullptr;
  // The label for the place is recognised by how its text begins, so a change to that wording must
  // be made here too.
  for (QLabel* label : f.window.findChildren<QLabel*>()) {
    if (label->text().startsWith(QStringLiteral("第 "))) place = label;
  }
  ASSERT_NE(place, nullptr);
  // The clock needs a sink to play into. This one drops the messages, as the test looks at the
  // place alone.
  struct NoSound final : audio::NoteSchedule::Sink {
    void Play(std::uint32_t /*message*/) noexcept override {}
  } sound;
  for (const int key : {Qt::Key_End, Qt::Key_PageDown}) {
    // The second key starts from where the first left the slider. With 24 bars and a page step of
    // 4, End gives 24 and PageDown then gives 20.
    const int chosen = key == Qt::Key_End ? last : last - slider->pageStep();
    SCOPED_TRACE(chosen);
    QKeyEvent typed(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(slider, &typed);
    // The audio thread takes the seek at its next block: the clock is then in the lead-in,
    // before the bar chosen.
    f.clock.Advance(48, 1'000'000'000, sound);
    // The wait runs the event loop, which lets the window update itself, and ends as soon as the
    // slider is right or after a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == chosen; }, 1000)) << slider->value();
    // The label must name the bar chosen, although the clock's own position still lies before it.
    EXPECT_EQ(place->text(), QStringLiteral("第 %1 / %2 小节").arg(chosen).arg(last));
  }
}

TEST(PracticeWindow, OpenAsksTheFileDialogForPieces) {
  Fixture f;
  // The fake dialog will answer with this file, whose name also takes non-ASCII characters through
  // opening and listing.
  f.dialogs.fileToOpen = Write(f.dir, QStringLiteral("小调.mid"), OneNoteMidi());
  f.Named<QPushButton>(QStringLiteral("打开乐曲…"))->click();
  // Lets anything the click has queued run before the list is read.
  QCoreApplication::processEvents();
  // It is the one recent file, so it stands in the last row, after the songbook.
  EXPECT_TRUE(f.Songs().back().startsWith(QStringLiteral("小调.mid")));
  EXPECT_TRUE(f.dialogs.shown.empty());
}

}  // namespace
}  // namespace quellwyn::practice
