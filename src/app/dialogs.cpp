// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTranslator>

#include "log/log.h"

namespace quellwyn::app {

std::unique_ptr<QTranslator> LoadQtTranslation() {
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) return translator;
  log::Line("qt", "no Chinese for Qt's own words in %s (qt6-translations-l10n); they stay English",
            qPrintable(folder));
  return nullptr;
}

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

QString QtDialogs::openFileName(const QString& title, const QString& filter) {
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  return QFileDialog::getOpenFileName(parent_, title, QDir(music).exists() ? music : QDir::homePath(),
                                      filter);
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

bool QtDialogs::ask(const QString& title, const QString& text) {
  // Over the window that asks, which may be a modal window above the piano.
  QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent_;
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, over);
  // Captions of our own, which hold where Qt's translation is not installed.
  QPushButton* yes = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  box.setDefaultButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace quellwyn::app
