// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include <QMessageBox>

namespace quellwyn::app {

void QtDialogs::message(Icon icon, const QString& title, const QString& text) {
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case Icon::None:
      break;
    case Icon::Information:
      qtIcon = QMessageBox::Information;
      break;
    case Icon::Exclamation:
      qtIcon = QMessageBox::Warning;
      break;
    case Icon::Critical:
      qtIcon = QMessageBox::Critical;
      break;
  }
  QMessageBox box(qtIcon, title, text, QMessageBox::Ok, parent_);
  box.exec();
}

}  // namespace quellwyn::app
