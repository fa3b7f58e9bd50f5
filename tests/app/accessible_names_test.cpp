// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader says for each control of the main window a user can operate.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QSet>

#include "app/main_form_fixture.h"

namespace quellwyn::app {
namespace {

using testing::MainFormFixture;
using testing::Ui;

QString SpokenName(QWidget* control) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
  return face ? face->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

bool Checkable(QWidget* control) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
  return face && face->state().checkable;
}

// The controls a user operates: buttons, lists, the picture area and the loudspeaker boards
// (passing the mouse over them silences the notes). The keys take no events of their own.
bool Operable(QWidget* w) {
  return qobject_cast<GraphicButton*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<PictureBox*>(w) || !w->toolTip().isEmpty();
}

TEST(AccessibleNames, EveryControlIsNamedByItsCaptionOrToolTip) {
  MainFormFixture f;
  MainForm& form = f.start();
  struct Case {
    QWidget* control;
    QString name;
    bool checkable;
  };
  auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
  const std::vector<Case> cases = {
      // Captions beside a clef picture.
      {Ui(form).bassStudyButton, text("左手学习"), true},
      {Ui(form).trebleStudyButton, text("右手学习"), true},
      // Painted captions, without the marks that spread them across the button.
      {Ui(form).rhythmStartButton, text("开始"), false},
      {Ui(form).rhythmStopButton, text("停止"), false},
      {Ui(form).recordButton, text("录音"), false},
      {Ui(form).playButton, text("播放"), false},
      {Ui(form).helpButton, text("帮助"), false},
      {Ui(form).aboutButton, text("关于"), false},
      {Ui(form).labelsButton, text("显简谱"), true},
      {Ui(form).powerButton, text("电源"), false},
      {Ui(form).stopQuizButton, text("停止学习五线谱"), false},
      {Ui(form).quizButtons[0], text("高音图谱"), true},
      {Ui(form).quizButtons[1], text("高音图谱+变调"), true},
      {Ui(form).quizButtons[2], text("低音图谱"), true},
      {Ui(form).quizButtons[3], text("低音图谱+变调"), true},
      {Ui(form).quizButtons[4], text("高低音图谱"), true},
      {Ui(form).quizButtons[5], text("全部图谱"), true},
      // Pictures alone: their tool tips.
      {Ui(form).tempoButtons[0], text("减速"), false},
      {Ui(form).tempoButtons[1], text("加速"), false},
      {Ui(form).volumeButtons[0], text("减音量"), false},
      {Ui(form).volumeButtons[1], text("加音量"), false},
      {Ui(form).pictureArea, text("点击“激活键盘模拟弹奏”"), false},
      {Ui(form).speakers[0], text("喇叭消音板"), false},
      {Ui(form).speakers[1], text("喇叭消音板"), false},
      // Lists: the item they show.
      {Ui(form).rhythmList, Ui(form).rhythmList->currentText(), false},
      {Ui(form).bandList, Ui(form).bandList->currentText(), false},
      {Ui(form).instrumentList, Ui(form).instrumentList->currentText(), false},
  };
  QSet<QWidget*> listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    ASSERT_NE(c.control, nullptr);
    EXPECT_FALSE(c.name.isEmpty());
    EXPECT_EQ(SpokenName(c.control), c.name);
    if (qobject_cast<QAbstractButton*>(c.control)) {
      EXPECT_EQ(Checkable(c.control), c.checkable);
    }
    listed.insert(c.control);
  }
  // Every operable control of the window is in the table, so a new one cannot go unnamed.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    if (!Operable(w)) continue;
    EXPECT_TRUE(listed.contains(w)) << w->metaObject()->className() << " named \""
                                    << SpokenName(w).toStdString() << "\" is not in the table";
  }
}

TEST(AccessibleNames, ANewCaptionRenamesTheButton) {
  MainFormFixture f;
  MainForm& form = f.start();
  form.ToggleRecording();
  EXPECT_EQ(Ui(form).recordButton->text(), QStringLiteral("停 止"));
  EXPECT_EQ(SpokenName(Ui(form).recordButton), QStringLiteral("停止"));
  form.ToggleRecording();
  EXPECT_EQ(SpokenName(Ui(form).recordButton), QStringLiteral("录音"));
}

TEST(AccessibleNames, SpokenCaptionsLeaveOutTheSpreadingMarks) {
  const struct {
    const char* caption;
    const char* spoken;
  } cases[] = {
      {"录○音", "录音"},
      {"开◇始", "开始"},
      {"帮 助", "帮助"},
      {"高 低 音 图 谱", "高低音图谱"},
      {"高音图谱+变调", "高音图谱+变调"},
      {"停　止", "停止"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpokenCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.spoken))
        << c.caption;
}

}  // namespace
}  // namespace quellwyn::app
