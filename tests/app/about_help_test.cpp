// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/help_picture.h"
#include "app/help_window.h"
#include "app/main_form_fixture.h"
#include "keyboard/key_map.h"

namespace quellwyn::app {
namespace {

using testing::KeyRectInWindow;
using testing::MainFormFixture;
using testing::On;
using testing::Ui;

const QString kAboutLine2 =
    QStringLiteral("      编译平台：Windows XP     编写语言：C++     音效渲染：DirectX 7.0");

// A shown, active main window whose modal windows really run modally: the test's `whileOpen`
// runs inside the modal loop, then the window is closed as by its close box.
struct AboutHelpTest : ::testing::Test {
  MainFormFixture f;
  MainForm* form = nullptr;
  std::function<void(QDialog&)> whileOpen = [](QDialog&) {};

  void SetUp() override {
    f.onModal = [this](QDialog& dialog) {
      QTimer::singleShot(0, &dialog, [this, &dialog] {
        whileOpen(dialog);
        dialog.close();
      });
      dialog.exec();
    };
    form = &f.start();
    // The power-on chime would send notes of its own while a test counts messages.
    Ui(*form).chimeTimer->stop();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    f.midi.calls.clear();
  }

  QWindow* window() const { return form->windowHandle(); }

  void clickOn(QWidget* control) {
    QTest::mouseClick(window(), Qt::LeftButton, {}, control->mapTo(form, control->rect().center()));
  }
  void clickOnKey(int key) {
    QTest::mouseClick(window(), Qt::LeftButton, {}, KeyRectInWindow(*form, key).center());
  }

  // Presses V on the PC keyboard and clicks a key and the About button, as a user would: the
  // events come in through the window system, where a modal window can stop them.
  void playAndClick() {
    QTest::keyClick(window(), Qt::Key_V);
    clickOnKey(20);
    clickOn(Ui(*form).aboutButton);
  }
};

TEST_F(AboutHelpTest, AboutShowsNameVersionAndPlatformLinesThenHandsBackTheKeyboard) {
  Ui(*form).rhythmList->setFocus();
  clickOn(Ui(*form).aboutButton);
  ASSERT_EQ(f.dialogs.shown.size(), 1u);
  const auto& box = f.dialogs.shown[0];
  EXPECT_EQ(box.icon, Dialogs::Icon::Information);
  EXPECT_EQ(box.title, QStringLiteral("关 于"));
  const QStringList lines = box.text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << box.text.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Quellwyn"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("V 3.2"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_EQ(lines[2], kAboutLine2);

  EXPECT_EQ(form->focusWidget(), Ui(*form).pictureArea);
  QTest::keyClick(window(), Qt::Key_V);
  const std::vector<std::uint32_t> sent = f.midi.messages();
  EXPECT_NE(std::find(sent.begin(), sent.end(), On(39)), sent.end()) << "keys play at once";
}

TEST_F(AboutHelpTest, HelpWindowHasItsCaptionSizeIconLabelAndPicture) {
  HelpWindow* help = nullptr;
  whileOpen = [&](QDialog& dialog) {
    help = qobject_cast<HelpWindow*>(&dialog);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quellwyn（帮助）"));
    EXPECT_EQ(dialog.size(), QSize(890, 512));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the picture does not stretch";
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_NE(dialog.windowIcon().cacheKey(), form->windowIcon().cacheKey());
    const QPoint centre = dialog.screen()->availableGeometry().center();
    EXPECT_LE((dialog.frameGeometry().center() - centre).manhattanLength(), 1);

    const QLabel* label = help->findChild<QLabel*>(QStringLiteral("spaceCaption"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("空格消音"));
    EXPECT_EQ(label->geometry(), QRect(216, 416, 48, 12));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_FALSE(label->testAttribute(Qt::WA_SetFont)) << "the label keeps the default font";
    EXPECT_TRUE(label->isVisible());

    EXPECT_EQ(help->picture().deviceIndependentSize(), QSizeF(890, 515));
  };
  clickOn(Ui(*form).helpButton);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(f.modalsShown, 1);
  EXPECT_TRUE(help->picture().isNull()) << "closing unloads the picture";
}

TEST_F(AboutHelpTest, WhileHelpIsOpenTheMainWindowTakesNoInputAndAfterwardsKeysPlay) {
  std::size_t messagesWhileOpen = 0;
  std::size_t boxesWhileOpen = 0;
  whileOpen = [&](QDialog&) {
    playAndClick();
    messagesWhileOpen = f.midi.messages().size();
    boxesWhileOpen = f.dialogs.shown.size();
    // However the focus moves meanwhile, closing Help hands the keyboard back to the piano.
    Ui(*form).rhythmList->setFocus();
  };
  clickOn(Ui(*form).helpButton);
  EXPECT_EQ(f.modalsShown, 1);
  EXPECT_EQ(messagesWhileOpen, 0u);
  EXPECT_EQ(boxesWhileOpen, 0u);
  EXPECT_EQ(form->focusWidget(), Ui(*form).pictureArea);

  // The same input now reaches the window: a note from V, one from the mouse, the About box.
  playAndClick();
  const std::vector<std::uint32_t> sent = f.midi.messages();
  EXPECT_NE(std::find(sent.begin(), sent.end(), On(39)), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), On(20)), sent.end());
  EXPECT_EQ(f.dialogs.shown.size(), 1u);
}

TEST_F(AboutHelpTest, OneHelpWindowServesEveryClickAndDrawsItsPictureAfresh) {
  std::vector<QDialog*> shown;
  std::vector<bool> hadPicture;
  whileOpen = [&](QDialog& dialog) {
    shown.push_back(&dialog);
    hadPicture.push_back(!static_cast<HelpWindow&>(dialog).picture().isNull());
  };
  form->ShowHelp();
  form->ShowHelp();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(hadPicture, (std::vector<bool>{true, true}));
}

// --- the picture, read back pixel by pixel

constexpr QRgb kMarkFill = qRgb(0xE0, 0x1E, 0x2B);
constexpr QRgb kCapFill = qRgb(0x1E, 0x33, 0x7A);

int CountColour(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixel(x, y) == colour) ++count;
    }
  }
  return count;
}

QRect InPicture(const QWidget* form, const QWidget* control) {
  return QRect(control->mapTo(form, QPoint(0, 0)), control->size()).translated(kWindowOrigin);
}

struct HelpPictureTest : AboutHelpTest {
  QImage picture;
  void SetUp() override {
    AboutHelpTest::SetUp();
    whileOpen = [this](QDialog& dialog) {
      picture = static_cast<HelpWindow&>(dialog).picture().convertToFormat(QImage::Format_RGB32);
    };
    form->ShowHelp();
    ASSERT_EQ(picture.size(), QSize(890, 515));
  }
  // A numbered circle covers part of the control, or touches it from just outside.
  bool marked(const QWidget* control) const {
    const QRect near =
        InPicture(form, control).adjusted(-kMarkRadius, -kMarkRadius, kMarkRadius, kMarkRadius);
    return CountColour(picture, near, kMarkFill) >= 60;
  }
};

TEST_F(HelpPictureTest, RedCirclesMarkTheControlsTheLegendNames) {
  const std::vector<std::pair<const char*, const QWidget*>> marked = {
      {"pictureArea", Ui(*form).pictureArea},
      {"bassStudyButton", Ui(*form).bassStudyButton},
      {"trebleStudyButton", Ui(*form).trebleStudyButton},
      {"labelsButton", Ui(*form).labelsButton},
      {"speaker0", Ui(*form).speakers[0]},
      {"speaker1", Ui(*form).speakers[1]},
      {"powerButton", Ui(*form).powerButton},
      {"stopQuizButton", Ui(*form).stopQuizButton},
      {"quizButton0", Ui(*form).quizButtons[0]},
      {"quizButton1", Ui(*form).quizButtons[1]},
      {"quizButton2", Ui(*form).quizButtons[2]},
      {"quizButton3", Ui(*form).quizButtons[3]},
      {"quizButton4", Ui(*form).quizButtons[4]},
      {"quizButton5", Ui(*form).quizButtons[5]}};
  for (const auto& [name, control] : marked) EXPECT_TRUE(this->marked(control)) << name;
  // The window itself has no pixel of the marks' red: the About button carries no mark.
  EXPECT_EQ(CountColour(picture, InPicture(form, Ui(*form).aboutButton), kMarkFill), 0);
}

TEST_F(HelpPictureTest, TheSixteenPlayingLettersSitUnderTheirKeysRightOfTheSpaceLabel) {
  auto letterRow = [&](int note) {
    const QRect key = KeyRectInWindow(*form, note).translated(kWindowOrigin);
    return QRect(key.left(), 413, key.width(), 18);
  };
  for (const PlayingLetter& letter : PlayingLetters()) {
    const int note = keyboard::KeyToNote(letter.keyCode);
    EXPECT_GE(CountColour(picture, letterRow(note), kCapFill), 60) << letter.text;
  }
  // No letter under the white keys just outside the playable sixteen (C3 and F5).
  EXPECT_EQ(CountColour(picture, letterRow(27), kCapFill), 0);
  EXPECT_EQ(CountColour(picture, letterRow(56), kCapFill), 0);

  // The label lies just left of the row, level with it.
  const QRect label(216, 416, 48, 12);
  const QRect first = letterRow(keyboard::KeyToNote(PlayingLetters()[0].keyCode));
  EXPECT_LT(label.right(), first.left());
  EXPECT_LT(first.left() - label.right(), 40);
  EXPECT_TRUE(label.intersects(first.adjusted(-1000, 0, 0, 0)));
}

TEST(HelpLegend, WordingOfEachMark) {
  const std::vector<const char*> legend = {
      "五线谱显示区", "低音谱键盘显示", "高音谱键盘显示", "简谱唱名显示", "喇叭消音板",
      "电源开关",     "电脑键盘虚拟",   "停止学习五线谱", "高音图谱",     "高音谱图+变调",
      "低音图谱",     "低音图谱+变调",  "高低音图谱",     "全部图谱"};
  for (int n = 1; n <= 14; ++n) {
    EXPECT_EQ(HelpLegend(n), QString::fromUtf8(legend[static_cast<std::size_t>(n - 1)])) << n;
  }
  EXPECT_TRUE(HelpLegend(0).isEmpty());
  EXPECT_TRUE(HelpLegend(15).isEmpty());
}

}  // namespace
}  // namespace quellwyn::app
