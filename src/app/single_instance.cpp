// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace quellwyn::app {

SingleInstance::SingleInstance(const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  lock_ = std::make_unique<QLockFile>(dir + QStringLiteral("/quellwyn.lock"));
  // Age says nothing about a piano left running for days; only a dead owner makes a lock stale.
  lock_->setStaleLockTime(0);
}

bool SingleInstance::anotherIsRunning() {
  if (lock_->isLocked()) return false;
  if (lock_->tryLock(0)) return false;
  return lock_->error() == QLockFile::LockFailedError;
}

void SingleInstance::release() {
  lock_->unlock();
}

}  // namespace quellwyn::app
