// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/verdict_window.h"
#include "study/staff_picture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <utility>
#include <vector>

namespace quellwyn::study {
namespace {

// Checks the dialog that shows the verdict on an answer: its layout, colours, position, accessible
// texts and the notes it plays. The dialog is given a player that only writes down start and stop
// calls, in one list, so a test can compare the exact sequence. Many tests first load a wrong
// answer whose expected note is 41, then click, close or grab the window. The sound tests hold it
// to one rule: a left click on the picture starts the loaded note, and closing sends one stop for
// it, even if it was never started.
class RecordingPlayer : public NotePlayer {
 public:
  enum Kind { kStart, kStop };
  void StartNote(int index) override { events.emplace_back(kStart, index); }
  void StopNote(int index) override { events.emplace_back(kStop, index); }
  std::vector<std::pair<Kind, int>> events;
};

class VerdictWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Substitutions hold for the whole process, not just for this test. Three faces are named
    // because which of them is installed differs between machines, and Qt falls back on them when
    // the family asked for is absent.
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"),
                               {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                                QStringLiteral("Noto Serif CJK SC")});
  }
  // Finds a child of the window by type and object name. A missing child is reported by name, but
  // the test runs on and gets null, since a fatal ASSERT can't be used in a function that returns
  // a value.
  template <typename T>
  T* Child(const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void LoadWrongAnswer() {
    window.Load(StaffPicture(Clef::kTreble, 41), QStringLiteral("错 误"), QStringLiteral("41"),
                QRect(300, 200, 900, 480));
  }

  // The player comes first because the window is built with it and must be destroyed before it.
  RecordingPlayer player;
  VerdictWindow window{player};
};

TEST_F(VerdictWindowTest, CaptionSizeAndControls) {
  EXPECT_EQ(window.windowTitle(), "点击五线谱播放正确音！");
  EXPECT_EQ(window.size(), QSize(252, 327));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  // Left, top, width, height in twips divided by 15.
  const std::pair<const char*, QRect> layout[] = {
      {"picture", QRect(0, 0, 252, 252)},       {"frame", QRect(0, 0, 250, 250)},
      {"verdict", QRect(80, 256, 83, 33)},      {"decoration0", QRect(24, 256, 32, 32)},
      {"decoration1", QRect(192, 256, 32, 32)}, {"closeButton", QRect(8, 296, 237, 27)},
  };
  for (const auto& [name, rect] : layout) {
    QWidget* w = Child<QWidget>(name);
    ASSERT_NE(w, nullptr);
    // A widget's own position is relative to its parent; mapping it to the window makes nested
    // controls comparable with the table above.
    EXPECT_EQ(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()), rect) << name;
  }
  EXPECT_EQ(Child<QPushButton>("closeButton")->text(), "关   闭   窗   口");
  QLabel* label = Child<QLabel>("verdict");
  EXPECT_EQ(label->text(), "正 确");
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->font().pixelSize(), 32);  // 24 pt at 96 dpi
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(224, 224, 224));
  EXPECT_FALSE(Child<QLabel>("decoration0")->pixmap().isNull());
  EXPECT_EQ(Child<QWidget>("picture")->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(VerdictWindowTest, VerdictIsSetInAKaiFace) {
  // QFontInfo tells which face was really matched, where the label's font would only repeat the
  // family asked for.
  const QString family = QFontInfo(Child<QLabel>("verdict")->font()).family();
  EXPECT_TRUE(family == "AR PL UKai CN" || family == "AR PL KaitiM GB" ||
              family == "Noto Serif CJK SC")
      << family.toStdString();
}

TEST_F(VerdictWindowTest, LoadPlacesAboveAndCentredOnTheMainWindow) {
  LoadWrongAnswer();
  // 380 twips are 25 pixels; 300 + 900 / 2 - 252 / 2 = 624.
  EXPECT_EQ(window.pos(), QPoint(624, 175));
  EXPECT_EQ(Child<QLabel>("verdict")->text(), "错 误");
  EXPECT_EQ(window.ExpectedNote(), 41);

  // A main window at the top of the screen puts the verdict partly above it.
  window.Load(StaffPicture(Clef::kBass, 20), QStringLiteral("正 确"), QStringLiteral("20"),
              QRect(0, 0, 885, 433));
  EXPECT_EQ(window.pos().y(), -25);
}

TEST_F(VerdictWindowTest, PaintsItsColours) {
  LoadWrongAnswer();
  const QImage shot = window.grab().toImage();
  // Points are given in window units and multiplied by this ratio, as the grab has more pixels
  // than the window on a scaled display.
  const qreal r = shot.devicePixelRatio();
  auto at = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) * r).rgb(); };
  EXPECT_EQ(at(2, 120), QColor(255, 128, 0).rgb()) << "orange frame over the picture";
  EXPECT_EQ(at(247, 120), QColor(255, 128, 0).rgb());
  EXPECT_EQ(at(125, 2), QColor(255, 128, 0).rgb());
  EXPECT_EQ(at(4, 320), QColor(224, 224, 224).rgb()) << "window background";
  EXPECT_EQ(at(14, 309), QColor(192, 255, 192).rgb()) << "button face";
  int blue = 0;  // verdict text pixels
  for (int y = 256; y < 289; ++y)
    for (int x = 80; x < 163; ++x) {
      const QColor c = shot.pixelColor(QPoint(x, y) * r);
      // Each pixel near pure blue adds one. The grey background has red and green of 224 and so
      // isn't counted, nor are the paler edge pixels of smoothed strokes.
      blue += c.blue() > 200 && c.red() < 90 && c.green() < 90;
    }
  // The area has 83 x 33 = 2739 pixels; 60 is a low bar that shows text was drawn without tying
  // the test to one font's strokes.
  EXPECT_GT(blue, 60);
}

TEST_F(VerdictWindowTest, EveryPictureClickPlaysTheExpectedNote) {
  LoadWrongAnswer();
  window.show();
  QWidget* pic = Child<QWidget>("picture");
  for (int i = 0; i < 3; ++i) QTest::mouseClick(pic, Qt::LeftButton, {}, QPoint(100, 100));
  // The right click must leave no trace: the list below still holds just the three starts.
  QTest::mouseClick(pic, Qt::RightButton, {}, QPoint(100, 100));
  using P = RecordingPlayer;
  EXPECT_EQ(player.events, (std::vector<std::pair<P::Kind, int>>{
                               {P::kStart, 41}, {P::kStart, 41}, {P::kStart, 41}}));
  QTest::mouseClick(Child<QPushButton>("closeButton"), Qt::LeftButton);
  ASSERT_EQ(player.events.size(), 4u);
  EXPECT_EQ(player.events.back(), std::make_pair(P::kStop, 41));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(VerdictWindowTest, ClosingWithoutAClickStillStopsTheNote) {
  LoadWrongAnswer();
  window.show();
  QTest::mouseClick(Child<QPushButton>("closeButton"), Qt::LeftButton);
  using P = RecordingPlayer;
  EXPECT_EQ(player.events, (std::vector<std::pair<P::Kind, int>>{{P::kStop, 41}}));
}

TEST_F(VerdictWindowTest, TitleBarCloseStopsTheNoteOnce) {
  LoadWrongAnswer();
  window.show();
  window.PlayExpectedNote();
  // Sends the dialog the close event that the title bar button would; the exact list below rules
  // out a second stop.
  window.close();
  EXPECT_FALSE(window.isVisible());
  using P = RecordingPlayer;
  EXPECT_EQ(player.events, (std::vector<std::pair<P::Kind, int>>{{P::kStart, 41}, {P::kStop, 41}}));
}

// What a screen reader says for the controls a user operates, and the verdict it reads out.
TEST_F(VerdictWindowTest, ScreenReaderNamesTheControlsAndReadsTheVerdict) {
  LoadWrongAnswer();
  window.show();
  const struct {
    const char* control;
    const char* name;
    const char* description;
  } cases[] = {
      {"picture", "五线谱", "点击播放正确音"},
      {"closeButton", "关闭窗口", "停止正确音并关闭窗口"},
      {"verdict", "错 误", ""},
  };
  for (const auto& c : cases) {
    QWidget* w = Child<QWidget>(c.control);
    ASSERT_NE(w, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr) << c.control;
    // The button's caption has spaces between its characters; the name a screen reader gets must
    // be the plain words without them.
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.control;
    EXPECT_EQ(face->text(QAccessible::Description), QString::fromUtf8(c.description)) << c.control;
  }
}

// A screen reader user closes the window through the button's press action, which must stop the
// note as the mouse does.
TEST_F(VerdictWindowTest, ThePressActionClosesAndStopsTheNote) {
  LoadWrongAnswer();
  window.show();
  window.PlayExpectedNote();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Child<QWidget>("closeButton"));
  ASSERT_NE(face, nullptr);
  QAccessibleActionInterface* actions = face->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The action animates a click, which lands after a short while.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window.isVisible(); }, 2000));
  using P = RecordingPlayer;
  EXPECT_EQ(player.events, (std::vector<std::pair<P::Kind, int>>{{P::kStart, 41}, {P::kStop, 41}}));
}

TEST_F(VerdictWindowTest, ModalRunReturnsWhenTheButtonIsPressed) {
  window.Load(StaffPicture(Clef::kBass, 22), QStringLiteral("正 确"), QStringLiteral("22"),
              QRect(100, 100, 885, 433));
  // exec() blocks until the dialog ends, so the clicks are queued beforehand and run once its
  // event loop turns.
  QTimer::singleShot(0, &window, [this] {
    QTest::mouseClick(Child<QWidget>("picture"), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(Child<QPushButton>("closeButton"), Qt::LeftButton);
  });
  EXPECT_EQ(window.exec(), QDialog::Accepted);
  using P = RecordingPlayer;
  EXPECT_EQ(player.events, (std::vector<std::pair<P::Kind, int>>{{P::kStart, 22}, {P::kStop, 22}}));

  // Loaded afresh for the next verdict: the next close stops that verdict's note.
  player.events.clear();
  window.Load(StaffPicture(Clef::kBass, 30), QStringLiteral("错 误"), QStringLiteral("30"),
              QRect(100, 100, 885, 433));
  QTimer::singleShot(
      0, &window, [this] { QTest::mouseClick(Child<QPushButton>("closeButton"), Qt::LeftButton); });
  window.exec();
  // No picture click this time, so the list is a single stop, for note 30 and not the earlier 22.
  EXPECT_EQ(player.events, (std::vector<std::pair<P::Kind, int>>{{P::kStop, 30}}));
}

}  // namespace
}  // namespace quellwyn::study
