// SPDX-License-Identifier: GPL-3.0-or-later
// The About box and the Help window.
#include "app/help_window.h"
#include "app/main_form.h"

namespace quellwyn::app {
namespace {

QString AboutText() {
  const QString line1 = QStringLiteral("Quellwyn 电子琴 V 3.2  —  Quellwyn 开发组");
  const QString line2 = QStringLiteral("      编译平台：Windows XP     编写语言：") +
                        QStringLiteral("C++") + QStringLiteral("     音效渲染：DirectX 7.0");
  // One empty line between the two.
  return line1 + QStringLiteral("\n\n") + line2;
}

}  // namespace

void MainForm::connectAboutHelpHandlers() {
  connect(Command3, &QPushButton::clicked, this, &MainForm::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &MainForm::Command4_Click);
}

void MainForm::Command3_Click() {
  deps_.dialogs.message(Dialogs::Icon::Information, QStringLiteral("关 于"), AboutText());
  PicShow->setFocus();
}

void MainForm::Command4_Click() {
  PicShow->setFocus();
  // One Help window for the whole run; it draws its picture afresh each time it is shown.
  if (Help == nullptr) Help = new HelpWindow(*this);
  deps_.execModal(*Help);
  // Back to playing without a click on the piano area.
  Form_Activate();
}

}  // namespace quellwyn::app
