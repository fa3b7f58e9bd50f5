// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/single_instance.h"

namespace quellwyn::app {
namespace {

// Checks the one-copy lock in a folder: a second holder is refused, a lock left by a dead process
// is taken over, and destroying the holder frees it.
TEST(SingleInstance, TheSecondCopyIsTurnedAway) {
  QTemporaryDir dir;
  SingleInstance first(dir.path());
  EXPECT_FALSE(first.anotherIsRunning());
  EXPECT_FALSE(first.anotherIsRunning()) << "asking twice from the same copy is no second copy";
  SingleInstance second(dir.path());
  EXPECT_TRUE(second.anotherIsRunning());
}

TEST(SingleInstance, ALockLeftByACrashedCopyDoesNotBlock) {
  QTemporaryDir dir;
  // What a killed copy leaves behind: a lock naming a process that no longer exists.
  QFile stale(dir.filePath(QStringLiteral("quellwyn.lock")));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  // Process number, program name and host name, one to a line. The real host name matters, as a
  // process number means something only on its own machine.
  stale.write("999999\nquellwyn\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  stale.close();
  SingleInstance next(dir.path());
  EXPECT_FALSE(next.anotherIsRunning());
}

TEST(SingleInstance, TheLockIsFreedWhenTheCopyEnds) {
  QTemporaryDir dir;
  {
    // The inner block destroys the first holder before the later one asks.
    SingleInstance first(dir.path());
    ASSERT_FALSE(first.anotherIsRunning());
  }
  SingleInstance later(dir.path());
  EXPECT_FALSE(later.anotherIsRunning());
}

}  // namespace
}  // namespace quellwyn::app
