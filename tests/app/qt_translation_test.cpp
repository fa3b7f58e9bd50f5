// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own words in the program's windows speak its language, not English.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "app/dialogs.h"

namespace quellwyn::app {
namespace {

using ::testing::HasSubstr;

TEST(QtTranslation, MessageBoxAndSaveDialogSpeakChinese) {
  const std::unique_ptr<QTranslator> translator = LoadQtTranslation();
  ASSERT_NE(translator, nullptr) << "scripts/install-deps.sh installs qt6-translations-l10n";
  QCoreApplication::installTranslator(translator.get());

  QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("文字"),
                  QMessageBox::Ok);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

  // Qt's own file dialog, the one a desktop without a portal shows for 导出录音….
  QFileDialog dialog(nullptr, QStringLiteral("导出录音"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_THAT(buttons->button(QDialogButtonBox::Save)->text().toStdString(), HasSubstr("保存"));
  EXPECT_THAT(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), HasSubstr("取消"));

  QCoreApplication::removeTranslator(translator.get());
}

}  // namespace
}  // namespace quellwyn::app
