// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/main_form_fixture.h"
#include "recording/recording_file.h"

namespace quellwyn::app {
namespace {

using keyboard::kButtonIdle;
using keyboard::kLitKey;
using keyboard::kWhiteKey;
using testing::ClickKey;
using testing::KeyColor;
using testing::Keys;
using testing::MainFormFixture;
using testing::Off;
using testing::On;
using testing::Ui;

// Drives the main form's recorder and player on the fixture's clock. A take is text: pairs of
// count and note, closed by END, where the count is the ticks since the note before. The recorder
// tests play keys, advance the clock and read the saved take; the player tests mostly write a take
// themselves, start playback and compare MIDI messages and key colours tick by tick. Both buttons
// show the same stop text while running, which is how the tests tell the state. The codes kV and
// kN play keys 39 and 43.
constexpr int kV = 86, kN = 78;

struct RecordingTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  void SetUp() override { form = &f.start(); }
  void ticks(int n) { f.advance(n); }
  // What the buttons say: "停 止" while they record or play.
  bool recording() const { return Ui(*form).recordButton->text() == QStringLiteral("停 止"); }
  bool playing() const { return Ui(*form).playButton->text() == QStringLiteral("停 止"); }
  QString savedText() const { return f.savedTake(); }
  // Writes straight to the file the player reads. A failed ASSERT leaves only this helper, so the
  // test itself would go on with the failure noted.
  void save(const QString& text) {
    ASSERT_TRUE(recording::SaveRecording(recording::RecordingFilePath(f.dataFolder()), text).ok);
  }
};

TEST_F(RecordingTest, StartingAndStoppingWithoutNotesSavesEnd) {
  form->ToggleRecording();
  EXPECT_EQ(Ui(*form).recordButton->text(), QStringLiteral("停 止"));
  EXPECT_EQ(Ui(*form).recordButton->backColor(), kLitKey);
  // A running take locks playback and rhythm, so neither can start in the middle of it.
  EXPECT_FALSE(Ui(*form).playButton->isEnabled());
  EXPECT_FALSE(Ui(*form).rhythmStartButton->isEnabled());
  EXPECT_FALSE(Ui(*form).rhythmStopButton->isEnabled());
  form->ToggleRecording();
  EXPECT_TRUE(savedText().startsWith(QStringLiteral("END")));
  EXPECT_EQ(Ui(*form).recordButton->text(), QStringLiteral("录○音"));
  EXPECT_EQ(Ui(*form).recordButton->backColor(), kButtonIdle);
  EXPECT_TRUE(Ui(*form).playButton->isEnabled());
  EXPECT_TRUE(Ui(*form).rhythmStartButton->isEnabled());
}

TEST_F(RecordingTest, CountsAreTicksBetweenNotesAndNeverZero) {
  form->ToggleRecording();
  form->PlayComputerKey(kV, 0);  // before any tick
  form->PlayComputerKey(kN, 0);  // a chord: same tick
  // The seven ticks since the chord become the count of the next note: 7-50.
  ticks(7);
  ClickKey(*form, 50);
  ticks(30000);
  form->PlayComputerKey(kV, 0);
  ASSERT_TRUE(recording()) << "30000 ms of silence is still within the limit";
  form->ToggleRecording();
  EXPECT_TRUE(savedText().startsWith(QStringLiteral("1-39-1-43-7-50-30000-39-END")))
      << savedText().toStdString();
}

TEST_F(RecordingTest, StoppingLeavesTheLastNoteSoundingWithItsKeyUnlit) {
  form->ToggleRecording();
  form->PlayComputerKey(kV, 0);
  // With the note-on cleared away, only what the stop itself sends is left to check.
  f.midi.calls.clear();
  form->ToggleRecording();
  for (auto m : f.midi.messages()) EXPECT_NE(m, Off(39));
  EXPECT_EQ(KeyColor(*form, 39), kWhiteKey);
}

TEST_F(RecordingTest, AFailedSaveIsReportedAndTheRecorderIsReadyAgain) {
  // Where the take would go stands a folder that is not empty: nothing can replace it.
  const QString path = recording::RecordingFilePath(f.dataFolder());
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));
  form->ToggleRecording();
  form->PlayComputerKey(kV, 0);
  form->ToggleRecording();
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].title, QStringLiteral("提示"));
  EXPECT_TRUE(f.dialogs.shown[0].text.startsWith(QStringLiteral("录音没有保存：")))
      << f.dialogs.shown[0].text.toStdString();
  EXPECT_TRUE(QFileInfo(path + QStringLiteral("/kept")).isDir());
  EXPECT_FALSE(recording());
  EXPECT_TRUE(Ui(*form).playButton->isEnabled());
}

struct PlayerTest : RecordingTest {
  void tick(int n = 1) { f.advance(n); }
};

TEST_F(PlayerTest, PlaysAtTheRecordedTicksAndEnds) {
  save(QStringLiteral("3-39-1-39-END"));
  form->TogglePlayback();
  EXPECT_EQ(Ui(*form).playButton->text(), QStringLiteral("停 止"));
  EXPECT_FALSE(Ui(*form).recordButton->isEnabled());
  f.midi.calls.clear();
  tick(2);
  EXPECT_TRUE(f.midi.messages().empty());
  tick();
  // The count of 3 runs out on the third tick. A note-off for the note before goes ahead of the
  // note-on; on a fresh form that is key 0.
  EXPECT_EQ(f.midi.messages(), (std::vector<std::uint32_t>{Off(0), On(39)}));
  EXPECT_EQ(KeyColor(*form, 39), kLitKey);
  tick();
  // The same note is struck again: its off has to go first, or it would silence the new one.
  EXPECT_EQ(f.midi.messages(), (std::vector<std::uint32_t>{Off(0), On(39), Off(39), On(39)}));
  EXPECT_EQ(KeyColor(*form, 39), kLitKey);
  // The fifth tick reaches END: the key loses its light but no note-off is sent, so the messages
  // stay at four.
  tick();
  EXPECT_EQ(f.midi.messages().size(), 4u) << "the last note keeps sounding";
  EXPECT_EQ(KeyColor(*form, 39), kWhiteKey);
  EXPECT_EQ(Ui(*form).playButton->text(), QStringLiteral("播○放"));
  EXPECT_TRUE(Ui(*form).recordButton->isEnabled());
  f.midi.calls.clear();
  form->PlayComputerKey(kN, 0);
  EXPECT_EQ(f.midi.messages().at(2), Off(39)) << "the next key played silences the last one";
}

TEST_F(PlayerTest, APauseOverTheLimitSavesTheTakeAsTheStopButtonWouldAndItPlays) {
  form->ToggleRecording();
  form->PlayComputerKey(kV, 0);
  form->PlayComputerKey(kN, 0);
  // One tick past the limit, which 30000 still keeps. The pause itself is not written: END follows
  // 43 directly.
  ticks(30001);  // thirty seconds of thought
  EXPECT_EQ(Ui(*form).recordButton->text(), QStringLiteral("录○音"));
  EXPECT_TRUE(Ui(*form).playButton->isEnabled());
  EXPECT_TRUE(Ui(*form).rhythmStartButton->isEnabled());
  EXPECT_TRUE(Ui(*form).rhythmStopButton->isEnabled());
  EXPECT_TRUE(savedText().startsWith(QStringLiteral("1-39-1-43-END"))) << savedText().toStdString();
  EXPECT_TRUE(f.dialogs.shown.empty());

  form->PlayComputerKey(kV, 0);
  ticks(5);
  EXPECT_TRUE(savedText().startsWith(QStringLiteral("1-39-1-43-END")))
      << "nothing is recorded after the end";

  form->TogglePlayback();
  f.midi.calls.clear();
  // Both counts are 1, so the notes fall on the first and second tick and END on the third.
  tick(2);
  std::vector<std::uint32_t> notesOn;
  for (auto m : f.midi.messages())
    if (m == On(39) || m == On(43)) notesOn.push_back(m);
  EXPECT_EQ(notesOn, (std::vector<std::uint32_t>{On(39), On(43)}));
  tick();
  EXPECT_FALSE(playing()) << "the take ends where it was saved";
}

TEST_F(PlayerTest, EndAloneEndsOnTheFirstTick) {
  save(QStringLiteral("END"));
  form->TogglePlayback();
  tick();
  EXPECT_FALSE(playing());
  EXPECT_TRUE(Ui(*form).recordButton->isEnabled());
}

TEST_F(PlayerTest, ABlackKeyOrATintedKeyGetsItsColourBack) {
  save(QStringLiteral("1-40-1-41-1-42-END"));
  // Tinted before playback starts: the player has to give back the colour it found, not the plain
  // colour of a white or black key.
  Keys(*form).paint(41, keyboard::kHandStudy);
  form->TogglePlayback();
  tick();
  EXPECT_EQ(KeyColor(*form, 40), kLitKey);
  tick();
  EXPECT_EQ(KeyColor(*form, 40), keyboard::kBlackKey);
  tick();
  EXPECT_EQ(KeyColor(*form, 41), keyboard::kHandStudy);
}

TEST_F(PlayerTest, DamagedListsStopCleanly) {
  // A missing END, a note that is no number, key 88 just past the last key 87, an empty field, an
  // empty file. Playback starts with each of them and gives up while ticking; five ticks outlast
  // the longest count, 3.
  for (const char* text : {"3-39-", "2-x-END", "1-88-END", "1--1-END", "", "1-39"}) {
    save(QString::fromLatin1(text));
    form->TogglePlayback();
    ASSERT_TRUE(playing()) << text;
    tick(5);
    EXPECT_FALSE(playing()) << text;
    for (int i = 0; i < MainForm::kKeyCount; ++i) {
      EXPECT_NE(KeyColor(*form, i), kLitKey) << text << " key " << i;
    }
  }
}

TEST_F(PlayerTest, StoppingLeavesTheNoteAndUnlightsItsKey) {
  save(QStringLiteral("1-39-1000-40-END"));
  form->TogglePlayback();
  tick();
  f.midi.calls.clear();
  form->TogglePlayback();
  EXPECT_TRUE(f.midi.messages().empty());
  EXPECT_EQ(KeyColor(*form, 39), kWhiteKey);
  EXPECT_FALSE(playing());
  // The second note is due on tick 1001 and one tick has passed, so 1000 more would just reach it
  // if the player still ran.
  tick(1000);
  EXPECT_TRUE(f.midi.messages().empty()) << "the next note never comes";
}

TEST_F(PlayerTest, WithoutARecordingTheMessageShowsAndThePlayerIsIdle) {
  // There is no file at all here. An empty file would start and then stop; a missing one brings
  // the message instead.
  form->TogglePlayback();
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].icon, Dialogs::Icon::Critical);
  EXPECT_EQ(f.dialogs.shown[0].title, QStringLiteral("提示"));
  EXPECT_EQ(f.dialogs.shown[0].text, QStringLiteral("没有音乐数据可以播放，请先录音！"));
  EXPECT_TRUE(Ui(*form).recordButton->isEnabled());
  EXPECT_EQ(Ui(*form).playButton->text(), QStringLiteral("播○放"));
  f.midi.calls.clear();
  tick(10);
  EXPECT_TRUE(f.midi.messages().empty());
}

TEST_F(PlayerTest, PlaysTheFileNotTheTextInMemory) {
  form->ToggleRecording();
  form->PlayComputerKey(kV, 0);
  form->ToggleRecording();
  // Replaces the saved note 39 with 50, so hearing 50 shows that playback reads the file.
  save(QStringLiteral("1-50-END"));
  form->TogglePlayback();
  f.midi.calls.clear();
  tick();
  EXPECT_EQ(f.midi.messages().back(), On(50));
}

}  // namespace
}  // namespace quellwyn::app
