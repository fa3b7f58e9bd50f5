// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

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

// The copy that runs answers on the interface thread; the later copy hands over from a thread
// of its own, as a second process would, so that the two do not wait on each other.
bool HandOverFromAnotherCopy(SingleInstance& later, const QString& path) {
  std::atomic<bool> finished = false;
  bool taken = false;
  std::thread copy([&] {
    taken = later.handOver(path);
    finished = true;
  });
  QElapsedTimer waited;
  waited.start();
  while (!finished && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  copy.join();
  return taken;
}

// A file named `name` in `dir` holding `bytes`; its path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

TEST(SingleInstance, ALaterCopyHandsAReadableFileToTheRunningOne) {
  QTemporaryDir dir;
  const QString piece = WriteFile(dir, QStringLiteral("小星星.mid"), "MThd");
  SingleInstance running(dir.path());
  ASSERT_FALSE(running.anotherIsRunning());
  QSignalSpy handed(&running, &SingleInstance::pieceHandedOver);
  SingleInstance later(dir.path());
  ASSERT_TRUE(later.anotherIsRunning());
  EXPECT_TRUE(HandOverFromAnotherCopy(later, piece));
  ASSERT_EQ(handed.count(), 1);
  EXPECT_EQ(handed.at(0).at(0).toString(), piece);
}

// The piece handed over may bring a message box, whose event loop runs while the later copy's
// connection closes: the connection is gone by then, and nothing of it is touched afterwards.
TEST(SingleInstance, APieceThatBringsAMessageOutlivesItsConnection) {
  QTemporaryDir dir;
  const QString piece = WriteFile(dir, QStringLiteral("bad.mid"), "not MIDI");
  SingleInstance running(dir.path());
  ASSERT_FALSE(running.anotherIsRunning());
  int shown = 0;
  QObject::connect(&running, &SingleInstance::pieceHandedOver, [&shown] {
    QEventLoop box;  // as a modal message box runs one
    QTimer::singleShot(300, &box, &QEventLoop::quit);
    box.exec();
    ++shown;
  });
  SingleInstance later(dir.path());
  ASSERT_TRUE(later.anotherIsRunning());
  EXPECT_TRUE(HandOverFromAnotherCopy(later, piece));
  QElapsedTimer waited;
  waited.start();
  while (shown == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(shown, 1);
}

TEST(SingleInstance, OnlyAReadableRegularFileIsTakenFromAnotherCopy) {
  QTemporaryDir dir;
  SingleInstance running(dir.path());
  ASSERT_FALSE(running.anotherIsRunning());
  QSignalSpy handed(&running, &SingleInstance::pieceHandedOver);
  SingleInstance later(dir.path());
  ASSERT_TRUE(later.anotherIsRunning());
  for (const QString& path : {dir.path(), dir.filePath(QStringLiteral("missing.mid")),
                              QStringLiteral("relative.mid"), QStringLiteral("$(touch /tmp/x).mid"),
                              QString()}) {
    EXPECT_FALSE(HandOverFromAnotherCopy(later, path)) << path.toStdString();
  }
  EXPECT_EQ(handed.count(), 0);
}

TEST(SingleInstance, NothingTakesAFileWhenNoCopyRuns) {
  QTemporaryDir dir;
  SingleInstance alone(dir.path());
  EXPECT_FALSE(alone.handOver(dir.path()));
}

}  // namespace
}  // namespace quellwyn::app
