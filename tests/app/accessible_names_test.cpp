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
      {form.StudyLow, text("左手学习"), true},
      {form.StudyHigh, text("右手学习"), true},
      // Painted captions, without the marks that spread them across the button.
      {form.PlayX, text("开始"), false},
      {form.StopX, text("停止"), false},
      {form.Command5, text("录音"), false},
      {form.Command6, text("播放"), false},
      {form.Command4, text("帮助"), false},
      {form.Command3, text("关于"), false},
      {form.Check1, text("显简谱"), true},
      {form.Command2, text("电源"), false},
      {form.Command1, text("停止学习五线谱"), false},
      {form.GN[0], text("高音图谱"), true},
      {form.GN[1], text("高音图谱+变调"), true},
      {form.GN[2], text("低音图谱"), true},
      {form.GN[3], text("低音图谱+变调"), true},
      {form.GN[4], text("高低音图谱"), true},
      {form.GN[5], text("全部图谱"), true},
      // Pictures alone: their tool tips.
      {form.Tempo[0], text("减速"), false},
      {form.Tempo[1], text("加速"), false},
      {form.Vol[0], text("减音量"), false},
      {form.Vol[1], text("加音量"), false},
      {form.PicShow, text("点击“激活键盘模拟弹奏”"), false},
      {form.Image1[0], text("喇叭消音板"), false},
      {form.Image1[1], text("喇叭消音板"), false},
      // Lists: the item they show.
      {form.Sty, form.Sty->currentText(), false},
      {form.Sgt, form.Sgt->currentText(), false},
      {form.ComSounds, form.ComSounds->currentText(), false},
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
  form.Command5_Click();
  EXPECT_EQ(form.Command5->text(), QStringLiteral("停 止"));
  EXPECT_EQ(SpokenName(form.Command5), QStringLiteral("停止"));
  form.Command5_Click();
  EXPECT_EQ(SpokenName(form.Command5), QStringLiteral("录音"));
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
