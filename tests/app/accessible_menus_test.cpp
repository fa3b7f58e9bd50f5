// SPDX-License-Identifier: GPL-3.0-or-later
// The device menu as a screen reader reaches it: from the application, while it is open.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>

#include "app/main_form_fixture.h"

namespace quellwyn::app {
namespace {

using testing::MainFormFixture;
using testing::Ui;

QAccessibleInterface* Application() {
  return QAccessible::queryAccessibleInterface(qApp);
}

// The application's child that stands for the object, or null.
QAccessibleInterface* ChildFor(QAccessibleInterface* parent, QObject* object) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child && child->object() == object) return child;
  }
  return nullptr;
}

struct Item {
  QString name;
  bool checked;
  bool enabled;
  bool operator==(const Item&) const = default;
};

void PrintTo(const Item& item, std::ostream* out) {
  *out << '"' << item.name.toStdString() << '"' << (item.checked ? " checked" : "")
       << (item.enabled ? "" : " disabled");
}

// The menu's items a user sees, as a screen reader reads them: hidden ones and separators out.
std::vector<Item> ShownItems(QAccessibleInterface* menu) {
  std::vector<Item> items;
  for (int i = 0; i < menu->childCount(); ++i) {
    QAccessibleInterface* item = menu->child(i);
    if (!item || item->state().invisible || item->role() != QAccessible::MenuItem) continue;
    items.push_back(
        {item->text(QAccessible::Name), bool(item->state().checked), !item->state().disabled});
  }
  return items;
}

QAccessibleInterface* ItemNamed(QAccessibleInterface* menu, const QString& name) {
  for (int i = 0; i < menu->childCount(); ++i) {
    QAccessibleInterface* item = menu->child(i);
    if (item && item->text(QAccessible::Name) == name) return item;
  }
  return nullptr;
}

class AccessibleMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt has made the application's interface already, as it does when a message box shows
    // before the window.
    ASSERT_NE(Application(), nullptr);
    f.midi.devices = {"Port A", "Port B"};
    form = &f.start();
    form->show();
  }

  void OpenMenu() {
    Ui(*form).deviceMenu->popup(form->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Ui(*form).deviceMenu));
  }

  MainFormFixture f;
  MainForm* form = nullptr;
};

TEST_F(AccessibleMenusTest, TheOpenMenuIsAChildOfTheApplicationWithItsItems) {
  QAccessibleInterface* app = Application();
  EXPECT_EQ(ChildFor(app, Ui(*form).deviceMenu), nullptr) << "listed while closed";
  ASSERT_NE(ChildFor(app, form), nullptr) << "the main window is listed as before";

  OpenMenu();
  app = Application();
  QAccessibleInterface* menu = ChildFor(app, Ui(*form).deviceMenu);
  ASSERT_NE(menu, nullptr) << "the open menu is not among the application's children";
  // The tree reads the same both ways: the menu names the application as its parent.
  EXPECT_EQ(menu->parent(), app);
  EXPECT_EQ(app->child(app->indexOfChild(menu)), menu);
  EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
  EXPECT_EQ(menu->text(QAccessible::Name), QStringLiteral("MIDI 设备"));
  const std::vector<Item> expected = {
      {QStringLiteral("Microsoft MIDI 映射表"), true, true},
      {QStringLiteral("Port A"), false, true},
      {QStringLiteral("Port B"), false, true},
      {QStringLiteral("全键盘弹奏"), false, true},
      {QStringLiteral("导出录音…"), false, true},
      {QStringLiteral("乐曲练习…"), false, true},
      {QStringLiteral("学习记录…"), false, true},
      {QStringLiteral("多练易错音"), false, true},
      // No MIDI input in this window: the heading and the line that says so, both grey.
      {QStringLiteral("MIDI 键盘（输入）"), false, false},
      {QStringLiteral("没有找到 MIDI 键盘"), false, false},
  };
  EXPECT_EQ(ShownItems(menu), expected);

  Ui(*form).deviceMenu->hide();
  EXPECT_EQ(ChildFor(Application(), Ui(*form).deviceMenu), nullptr) << "still listed once closed";
}

// A screen reader clicks an item through its press action: the choice is made and the menu
// closes, as on a mouse click.
TEST_F(AccessibleMenusTest, PressingAnItemChoosesItAndClosesTheMenu) {
  OpenMenu();
  QAccessibleInterface* menu = ChildFor(Application(), Ui(*form).deviceMenu);
  ASSERT_NE(menu, nullptr);
  QAccessibleInterface* item = ItemNamed(menu, QStringLiteral("Port B"));
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->actionInterface(), nullptr);
  ASSERT_TRUE(
      item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  f.midi.calls.clear();
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

  EXPECT_FALSE(Ui(*form).deviceMenu->isVisible());
  EXPECT_EQ(ChildFor(Application(), Ui(*form).deviceMenu), nullptr);
  ASSERT_FALSE(f.midi.calls.empty());
  EXPECT_EQ(f.midi.calls.back().op, "open");
  EXPECT_EQ(f.midi.calls.back().arg, 1) << "Port B is device 1";

  OpenMenu();
  menu = ChildFor(Application(), Ui(*form).deviceMenu);
  ASSERT_NE(menu, nullptr);
  std::vector<Item> outputs = ShownItems(menu);
  ASSERT_GE(outputs.size(), 3u);
  outputs.resize(3);
  EXPECT_EQ(outputs, (std::vector<Item>{{QStringLiteral("Microsoft MIDI 映射表"), false, true},
                                        {QStringLiteral("Port A"), false, true},
                                        {QStringLiteral("Port B"), true, true}}));
  Ui(*form).deviceMenu->hide();
}

}  // namespace
}  // namespace quellwyn::app
