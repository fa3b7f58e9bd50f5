// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>

#include "app/main_form_fixture.h"
#include "keyboard/key_colors.h"
#include "recording/recording_file.h"

namespace quellwyn::app {
namespace {

using keyboard::kLitKey;
using keyboard::kWhiteKey;
using testing::FakeMidiOut;
using testing::KeyColor;
using testing::KeyRectInWindow;
using testing::Keys;
using testing::MainFormFixture;
using testing::Off;
using testing::On;
using testing::Ui;

// What a user meets once the window has loaded and shown. Load values that only show later are
// heard in their handlers' tests: the first key press releases key 0, the note of the "U" key
// (KeyboardTest.KeyPressesStopThePreviousNotesAndLightTheirKey), and the rhythm's buttons step
// from 120 beats per minute and level 50, 0 dB (AccompanimentTempo, AccompanimentVolume).
TEST(MainFormStart, TheLoadedWindowIsReadyToPlay) {
  MainFormFixture f;
  MainForm& form = f.start();

  // The MIDI mapper is the output, opened without complaint; the first instrument is shown but
  // not sent, so the output keeps its own.
  int opens = 0;
  for (const auto& call : f.midi.calls) {
    if (call.op != "open") continue;
    ++opens;
    EXPECT_EQ(call.arg, -1) << "the mapper";
  }
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(Ui(form).outputItems[0]->isChecked());
  EXPECT_TRUE(f.dialogs.shown.empty());
  EXPECT_EQ(Ui(form).instrumentList->currentIndex(), 0);
  EXPECT_TRUE(f.midi.messages().empty()) << "nothing sent before the chime's first step";
  EXPECT_TRUE(Ui(form).chimeTimer->isActive()) << "the chime is due";

  // A key sounds its own pitch at full velocity on the first channel, through the mapper.
  f.midi.calls.clear();
  form.StartNote(39);
  form.StopNote(39);
  ASSERT_EQ(f.midi.calls.size(), 2u);
  for (const auto& call : f.midi.calls) EXPECT_EQ(call.arg, FakeMidiOut::HandleOf(-1));
  const std::uint32_t on = f.midi.calls[0].message, off = f.midi.calls[1].message;
  EXPECT_EQ(on & 0xFF, 0x90u) << "note on, first channel";
  EXPECT_EQ((on >> 8) & 0xFF, 60u) << "the 40th key is middle C";
  EXPECT_EQ(on >> 16, 127u) << "full velocity";
  EXPECT_EQ(off, 0x3C80u) << "note off, middle C, first channel";

  // The lists answer the user from the activation on.
  Ui(form).rhythmList->setCurrentIndex(5);
  emit Ui(form).rhythmList->activated(5);
  EXPECT_EQ(Ui(form).rhythmList->toolTip(), QStringLiteral("街头说唱"));

  // The player is idle: its first click finds no take in the data folder, says so, and gives
  // the player's key (key 0) back its plain white.
  Ui(form).playButton->click();
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].text, QStringLiteral("没有音乐数据可以播放，请先录音！"));
  EXPECT_EQ(KeyColor(form, 0), kWhiteKey);
  EXPECT_EQ(Ui(form).playButton->text(), QStringLiteral("播○放"));

  // The recorder is idle: the first click starts a take, the second saves it in the data folder.
  Ui(form).recordButton->click();
  EXPECT_EQ(Ui(form).recordButton->text(), QStringLiteral("停 止"));
  Ui(form).recordButton->click();
  EXPECT_EQ(Ui(form).recordButton->text(), QStringLiteral("录○音"));
  EXPECT_TRUE(recording::LoadRecording(recording::RecordingFilePath(f.dataFolder())).has_value());
  EXPECT_EQ(f.dialogs.shown.size(), 1u) << "the take was saved without complaint";
}

TEST(MainFormStart, TheListsAnswerTheUserOnlyFromTheActivationOn) {
  MainFormFixture f;
  MainForm& form = f.create();
  ASSERT_TRUE(form.Load());
  QComboBox* instruments = Ui(form).instrumentList;
  f.midi.calls.clear();
  instruments->setCurrentIndex(5);
  emit instruments->activated(5);
  EXPECT_TRUE(f.midi.messages().empty()) << "no program change before the activation";
  form.Activate();
  emit instruments->activated(5);
  EXPECT_EQ(f.midi.messages(), std::vector<std::uint32_t>{0x05C0u});
}

TEST(MainFormStart, ControlsShowTheirStartState) {
  MainFormFixture f;
  MainForm& form = f.start();
  EXPECT_EQ(form.size(), QSize(885, 433));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(224, 224, 224));
  EXPECT_EQ(Ui(form).pictureArea->size(), QSize(252, 252));
  EXPECT_EQ(Ui(form).pictureArea->toolTip(), QStringLiteral("点击“激活键盘模拟弹奏”"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Ui(form).speakers[i]->size(), QSize(209, 193));
    EXPECT_EQ(Ui(form).speakers[i]->toolTip(), QStringLiteral("喇叭消音板"));
    EXPECT_EQ(Ui(form).keyboardEnds[i]->size(), QSize(257, 41));
  }
  struct Caption {
    QAbstractButton* button;
    const char* text;
    const char* toolTip;
  } captions[] = {
      {Ui(form).rhythmStartButton, "开◇始", "打开节奏"},
      {Ui(form).rhythmStopButton, "停◇止", "关闭节奏"},
      {Ui(form).tempoButtons[0], "", "减速"},
      {Ui(form).tempoButtons[1], "", "加速"},
      {Ui(form).volumeButtons[0], "", "减音量"},
      {Ui(form).volumeButtons[1], "", "加音量"},
      {Ui(form).recordButton, "录○音", ""},
      {Ui(form).playButton, "播○放", ""},
      {Ui(form).helpButton, "帮 助", ""},
      {Ui(form).aboutButton, "关 于", ""},
      {Ui(form).labelsButton, "显简谱", ""},
      {Ui(form).powerButton, "电 源", ""},
      {Ui(form).stopQuizButton, "停止学习五线谱", ""},
      {Ui(form).quizButtons[0], "高 音 图 谱", ""},
      {Ui(form).quizButtons[1], "高音图谱+变调", ""},
      {Ui(form).quizButtons[2], "低 音 图 谱", ""},
      {Ui(form).quizButtons[3], "低音图谱+变调", ""},
      {Ui(form).quizButtons[4], "高 低 音 图 谱", ""},
      {Ui(form).quizButtons[5], "全 部 图 谱", ""},
  };
  for (const auto& c : captions) {
    EXPECT_EQ(c.button->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.toolTip)) << c.text;
    EXPECT_TRUE(c.button->isEnabled()) << c.text;
    EXPECT_FALSE(c.button->isChecked()) << c.text;
  }
  EXPECT_EQ(Ui(form).speakerCaptions[0]->text(), QStringLiteral("喇叭消音"));
  EXPECT_EQ(Ui(form).speakerCaptions[1]->text(), QStringLiteral("消音喇叭"));
  EXPECT_EQ(Ui(form).studyCaptions[0]->text(), QStringLiteral("低音谱"));
  EXPECT_EQ(Ui(form).studyCaptions[1]->text(), QStringLiteral("高音谱\n"));
  EXPECT_EQ(Ui(form).studyCaptions[2]->text(), QStringLiteral("左手学习"));
  EXPECT_EQ(Ui(form).studyCaptions[3]->text(), QStringLiteral("右手学习"));
  EXPECT_FALSE(Ui(form).bassStudyButton->isChecked());
  EXPECT_FALSE(Ui(form).trebleStudyButton->isChecked());
  EXPECT_EQ(Ui(form).rhythmList->toolTip(), QStringLiteral("非主流"));
  EXPECT_EQ(Ui(form).bandList->toolTip(), QStringLiteral("标准"));
  EXPECT_EQ(Ui(form).recordButton->text(), QStringLiteral("录○音"));
  EXPECT_EQ(Ui(form).playButton->text(), QStringLiteral("播○放"));
  EXPECT_FALSE(Ui(form).questionTimer->isActive());
  EXPECT_FALSE(Ui(form).answerTimer->isActive());
  EXPECT_TRUE(Ui(form).chimeTimer->isActive()) << "the chime runs from the load";
  EXPECT_EQ(Ui(form).chimeTimer->interval(), 500);
  EXPECT_EQ(Ui(form).questionTimer->interval(), 100);
  EXPECT_EQ(Ui(form).answerTimer->interval(), 100);
}

TEST(MainFormStart, KeysHaveTheirPlainColoursAndGeometry) {
  MainFormFixture f;
  MainForm& form = f.start();
  int white = 0;
  for (int i = 0; i < MainForm::kKeyCount; ++i) {
    const bool black = keyboard::IsBlackKey(i);
    white += black ? 0 : 1;
    EXPECT_EQ(KeyColor(form, i), black ? keyboard::kBlackKey : kWhiteKey) << i;
    EXPECT_EQ(KeyRectInWindow(form, i).top(), 304) << i;
    EXPECT_EQ(KeyRectInWindow(form, i).height(), black ? 65 : 121) << i;
  }
  EXPECT_EQ(white, 52);
  EXPECT_EQ(KeyRectInWindow(form, 0).left(), 9);     // 135 twips
  EXPECT_EQ(KeyRectInWindow(form, 87).left(), 859);  // 12880 twips
  EXPECT_EQ(KeyRectInWindow(form, 1).width(), 12);
}

// The colours as the screen shows them, each given as red, green and blue: what a key or a
// button holds is turned into a painted colour at the last step, and a mix-up of the channels
// there shows only here.
TEST(MainFormColours, KeysAndButtonsArePaintedInTheirColours) {
  MainFormFixture f;
  MainForm& form = f.start();
  auto shot = [&form] {
    QImage image(form.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    form.render(&image);
    return image;
  };
  // Low on a white key, below the black keys; in the middle of a black key.
  auto keyPixel = [&form](const QImage& image, int key) {
    const QRect r = KeyRectInWindow(form, key);
    return image.pixel(r.center().x(), keyboard::IsBlackKey(key) ? r.center().y() : r.bottom() - 8);
  };

  struct Case {
    const char* name;
    QRgb color;
    QRgb painted;
  };
  const Case cases[] = {
      {"white key", kWhiteKey, qRgb(255, 255, 255)},
      {"black key", keyboard::kBlackKey, qRgb(0, 0, 0)},
      {"lit key", kLitKey, qRgb(255, 0, 0)},
      {"right answer", keyboard::kRightAnswer, qRgb(0, 255, 0)},
      {"hand study", keyboard::kHandStudy, qRgb(192, 255, 192)},
  };
  for (const Case& c : cases) {
    for (int key : {39, 40}) Keys(form).paint(key, c.color);
    const QImage image = shot();
    EXPECT_EQ(keyPixel(image, 39), c.painted) << c.name << " on a white key";
    EXPECT_EQ(keyPixel(image, 40), c.painted) << c.name << " on a black key";
  }

  // The record button's face beside its caption: idle lilac, red while recording.
  GraphicButton* record = Ui(form).recordButton;
  auto facePixel = [&](const QImage& image) {
    return image.pixel(record->geometry().topLeft() + QPoint(8, record->height() / 2));
  };
  EXPECT_EQ(facePixel(shot()), qRgb(191, 168, 217)) << "idle";
  form.ToggleRecording();
  EXPECT_EQ(facePixel(shot()), qRgb(255, 0, 0)) << "recording";

  // The running question set's caption is red, the others' black.
  form.StartQuiz(0);
  const QImage quiz = shot();
  // Counts the caption's reddish and its dark grey pixels, inside the button's outline.
  auto captionPixels = [&quiz](const QWidget* button) {
    std::pair<int, int> redAndDark{};
    const QRect r = button->geometry().adjusted(3, 3, -3, -3);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = quiz.pixelColor(x, y);
        redAndDark.first += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        redAndDark.second += c.red() < 100 && c.green() < 100 && c.blue() < 100;
      }
    return redAndDark;
  };
  const auto running = captionPixels(Ui(form).quizButtons[0]);
  const auto other = captionPixels(Ui(form).quizButtons[1]);
  EXPECT_GT(running.first, 20) << "red caption";
  EXPECT_EQ(running.second, 0);
  EXPECT_EQ(other.first, 0);
  EXPECT_GT(other.second, 20) << "black caption";
}

TEST(MainFormStart, ASecondCopyIsTurnedAwayBeforeOpeningAnything) {
  MainFormFixture f;
  f.anotherRunning = true;
  MainForm& form = f.create();
  EXPECT_FALSE(form.Load());
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].icon, Dialogs::Icon::Exclamation);
  EXPECT_EQ(f.dialogs.shown[0].title, QStringLiteral("提示"));
  EXPECT_EQ(f.dialogs.shown[0].text, QStringLiteral("Quellwyn已经启动，请查看！"));
  EXPECT_TRUE(f.midi.calls.empty());
  EXPECT_FALSE(Ui(form).chimeTimer->isActive());
}

TEST(Chime, PlaysTheArpeggioAndReleasesAtStepTen) {
  MainFormFixture f;
  MainForm& form = f.start();
  f.midi.calls.clear();
  struct Step {
    std::vector<std::uint32_t> messages;
    int red;  // the only red key after the step, -1 for none
  } steps[] = {
      {{On(39)}, 39}, {{On(43)}, 43},
      {{On(46)}, 46}, {{On(43)}, 43},
      {{On(39)}, 39}, {{}, 39},
      {{}, 39},       {{}, 39},
      {{}, 39},       {{Off(39), Off(43), Off(46)}, -1},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const std::size_t before = f.midi.messages().size();
    form.PlayChimeStep();
    const auto all = f.midi.messages();
    const std::vector<std::uint32_t> sent(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(sent, steps[i].messages) << "step " << i + 1;
    for (int k = 0; k < MainForm::kKeyCount; ++k) {
      const bool red = KeyColor(form, k) == kLitKey;
      EXPECT_EQ(red, k == steps[i].red) << "step " << i + 1 << " key " << k;
    }
  }
  EXPECT_FALSE(Ui(form).chimeTimer->isActive());
}

TEST(NoteOutput, SendsExactBytesAndIgnoresKeysThatDoNotExist) {
  MainFormFixture f;
  MainForm& form = f.start();
  f.midi.calls.clear();
  form.StartNote(0);
  form.StopNote(87);
  form.StartNote(39);
  form.StartNote(39);
  form.StopNote(39);
  form.StopNote(50);  // never started: its note-off still goes out
  for (int bad : {-1, 88, -2, 1000}) {
    form.StartNote(bad);
    form.StopNote(bad);
  }
  const std::vector<std::uint32_t> expected = {0x7F1590, 0x006C80, On(39),
                                               On(39),   Off(39),  Off(50)};
  EXPECT_EQ(f.midi.messages(), expected);
  for (const auto& call : f.midi.calls)
    EXPECT_EQ(call.arg, FakeMidiOut::HandleOf(-1)) << "sent to the mapper's handle";
}

TEST(DeviceMenu, ListsTheMapperAndTheFirstTenDevices) {
  MainFormFixture f;
  for (int i = 0; i < 12; ++i) f.midi.devices.push_back("Port " + std::to_string(i));
  MainForm& form = f.start();
  EXPECT_EQ(Ui(form).outputItems[0]->text(), QStringLiteral("Microsoft MIDI 映射表"));
  for (int i = 1; i < MainForm::kDeviceItems; ++i) {
    EXPECT_EQ(Ui(form).outputItems[i]->text(), QStringLiteral("Port %1").arg(i - 1));
    EXPECT_TRUE(Ui(form).outputItems[i]->isVisible());
  }
  EXPECT_TRUE(Ui(form).outputItems[0]->isChecked());
  EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST(DeviceMenu, WithoutDevicesOnlyTheMapperShows) {
  MainFormFixture f;
  MainForm& form = f.start();
  EXPECT_TRUE(Ui(form).outputItems[0]->isVisible());
  EXPECT_TRUE(Ui(form).outputItems[0]->isChecked());
  for (int i = 1; i < MainForm::kDeviceItems; ++i) {
    EXPECT_FALSE(Ui(form).outputItems[i]->isVisible());
    EXPECT_FALSE(Ui(form).outputItems[i]->isEnabled());
  }
}

TEST(DeviceMenu, SwitchingClosesBeforeOpeningAndMovesTheMark) {
  MainFormFixture f;
  f.midi.devices = {"A", "B", "C"};
  MainForm& form = f.start();
  f.midi.calls.clear();
  form.ChooseOutput(3);
  ASSERT_EQ(f.midi.calls.size(), 2u);
  EXPECT_EQ(f.midi.calls[0].op, "close");
  EXPECT_EQ(f.midi.calls[0].arg, FakeMidiOut::HandleOf(-1)) << "the mapper's handle";
  EXPECT_EQ(f.midi.calls[1].op, "open");
  EXPECT_EQ(f.midi.calls[1].arg, 2);
  EXPECT_FALSE(Ui(form).outputItems[0]->isChecked());
  EXPECT_TRUE(Ui(form).outputItems[3]->isChecked());

  f.midi.calls.clear();
  form.ChooseOutput(3);  // the same item again: close and open again
  ASSERT_EQ(f.midi.calls.size(), 2u);
  EXPECT_EQ(f.midi.calls[0].arg, FakeMidiOut::HandleOf(2));
  EXPECT_EQ(f.midi.calls[1].arg, 2);
  EXPECT_TRUE(Ui(form).outputItems[3]->isChecked());
  EXPECT_TRUE(f.dialogs.shown.empty());
}

TEST(DeviceMenu, AFailedOpenShowsTheCodeAndKeepsTheChoice) {
  MainFormFixture f;
  f.midi.devices = {"A", "Busy"};
  f.midi.openResults[1] = midi::MMSYSERR_ALLOCATED;
  MainForm& form = f.start();
  form.ChooseOutput(2);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  EXPECT_EQ(f.dialogs.shown[0].icon, Dialogs::Icon::Critical);
  EXPECT_EQ(f.dialogs.shown[0].title, QStringLiteral("提示"));
  EXPECT_EQ(f.dialogs.shown[0].text, QStringLiteral("MIDI出错4，请检查您的声卡以及设置！"));
  EXPECT_TRUE(Ui(form).outputItems[2]->isChecked());
  EXPECT_FALSE(Ui(form).outputItems[0]->isChecked());

  // Each note tries the chosen device again, quietly: the message was said once.
  f.midi.calls.clear();
  form.StartNote(39);
  ASSERT_EQ(f.midi.calls.size(), 2u);
  EXPECT_EQ(f.midi.calls[0].op, "open");
  EXPECT_EQ(f.midi.calls[0].arg, 1);
  EXPECT_EQ(f.midi.calls[1].arg, 0) << "the note is lost while the device stays busy";

  f.midi.openResults.erase(1);  // the device is free again (a sound server came up)
  f.midi.calls.clear();
  form.StartNote(39);
  form.StartNote(40);
  ASSERT_EQ(f.midi.calls.size(), 3u) << "opened once, then both notes go to it";
  EXPECT_EQ(f.midi.calls[0].op, "open");
  EXPECT_EQ(f.midi.calls[1].arg, FakeMidiOut::HandleOf(1));
  EXPECT_EQ(f.midi.calls[2].arg, FakeMidiOut::HandleOf(1));
  EXPECT_EQ(f.dialogs.shown.size(), 1u);
}

TEST(Unload, ReleasesTheOutputOnceAndThePowerButtonEndsTheProcess) {
  MainFormFixture f;
  MainForm& form = f.start();
  f.midi.calls.clear();
  form.PowerOff();
  EXPECT_EQ(f.endedProcess, 1);
  ASSERT_EQ(f.midi.calls.size(), 1u);
  EXPECT_EQ(f.midi.calls[0].op, "close");
  EXPECT_EQ(f.midi.calls[0].arg, FakeMidiOut::HandleOf(-1));
  form.Unload();
  EXPECT_EQ(f.midi.calls.size(), 1u)
      << "closing the window after the power button releases nothing twice";
}

}  // namespace
}  // namespace quellwyn::app
