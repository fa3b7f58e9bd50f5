// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/practice_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quellwyn::practice {

// Answers the practice window's messages and file choice with Qt's modal dialogs over parent_,
// each holding its caller until the user has closed it.
void QtPracticeDialogs::message(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent_);
  box.exec();
}

QString QtPracticeDialogs::openFileName(const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(parent_, title, QString(), filter);
}

}  // namespace quellwyn::practice
