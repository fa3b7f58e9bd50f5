// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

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

QString QtDialogs::saveFileName(const QString& title, const std::vector<FileType>& types) {
  QStringList filters;
  for (const FileType& type : types) {
    filters << QStringLiteral("%1 (*.%2)").arg(type.name, type.extension);
  }
  QFileDialog dialog(parent_, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The user's music folder where there is one, else the home folder; never the folder the
  // program happened to start in.
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  dialog.setDirectory(QDir(music).exists() ? music : QDir::homePath());
  dialog.setNameFilters(filters);
  if (!types.empty()) dialog.setDefaultSuffix(types.front().extension);
  // The suffix follows the type chosen, for a name typed without one.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, &filters, &types](const QString& filter) {
                     const qsizetype i = filters.indexOf(filter);
                     if (i >= 0)
                       dialog.setDefaultSuffix(types[static_cast<std::size_t>(i)].extension);
                   });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace quellwyn::app
