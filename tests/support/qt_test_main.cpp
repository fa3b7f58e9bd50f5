// SPDX-License-Identifier: GPL-3.0-or-later
// One QApplication for every test executable: widgets, timers and pixmaps need it.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quellwyn"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
