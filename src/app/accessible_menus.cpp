// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/accessible_menus.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QEvent>
#include <QMenu>

namespace quellwyn::app {

namespace {

bool IsApplication(const QAccessibleInterface* face) {
  return face && face->object() == qApp;
}

// An open menu of its own, not a submenu: a submenu is reached through the item that opens it.
bool IsOpenRootMenu(QWidget* widget) {
  auto* menu = qobject_cast<QMenu*>(widget);
  if (!menu || !menu->isVisible() || !menu->isWindow()) return false;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
  return face && IsApplication(face->parent());
}

class ApplicationWithMenus final : public QAccessibleApplication {
 public:
  int childCount() const override { return static_cast<int>(children().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QObject*> all = children();
    if (index < 0 || index >= all.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(all.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    return child ? static_cast<int>(children().indexOf(child->object())) : -1;
  }

 private:
  // The windows as Qt lists them, then the open menus.
  QList<QObject*> children() const {
    QList<QObject*> all;
    const int windows = QAccessibleApplication::childCount();
    for (int i = 0; i < windows; ++i) {
      if (QAccessibleInterface* face = QAccessibleApplication::child(i)) all.append(face->object());
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (IsOpenRootMenu(widget)) all.append(widget);
    }
    return all;
  }
};

QAccessibleInterface* ApplicationFactory(const QString& className, QObject* object) {
  if (object && object == qApp && className == QLatin1String("QApplication"))
    return new ApplicationWithMenus;
  return nullptr;
}

// Tells the bus that a menu became a child of the application, or stopped being one, so a
// client that keeps the tree in a cache (a screen reader does) need not read it all again.
class MenuWatcher final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) return false;
    if (!QAccessible::isActive() || !watched->isWidgetType()) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !menu->isWindow()) return false;
    if (type == QEvent::Show && !IsOpenRootMenu(menu)) return false;
    QAccessibleEvent change(
        menu, type == QEvent::Show ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&change);
    return false;
  }
};

}  // namespace

void ListOpenMenusInAccessibilityTree() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(ApplicationFactory);
  // An interface Qt made for the application before (a message box shown at start asks for
  // one) stays in its cache and would be used instead: drop it, so the next request makes ours.
  QAccessibleInterface* current = QAccessible::queryAccessibleInterface(qApp);
  if (current && !dynamic_cast<ApplicationWithMenus*>(current))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
  qApp->installEventFilter(new MenuWatcher(qApp));
}

}  // namespace quellwyn::app
