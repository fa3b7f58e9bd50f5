// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include "log/log.h"

namespace quellwyn::app {
namespace {

// A path is a line of UTF-8; one longer than this is no path of ours.
constexpr qint64 kMaxLineBytes = 8192;
constexpr int kHandOverMs = 2000;

}  // namespace

SingleInstance::SingleInstance(const QString& folder) {
  folder_ = folder;
  if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder_.isEmpty()) folder_ = QDir::tempPath();
  QDir().mkpath(folder_);
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/quellwyn.lock"));
  // Age says nothing about a piano left running for days; only a dead owner makes a lock stale.
  lock_->setStaleLockTime(0);
  // Only this user may connect; the runtime folder is the user's own as well.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherIsRunning() {
  if (lock_->isLocked()) return false;
  if (lock_->tryLock(0)) {
    listen();
    return false;
  }
  return lock_->error() == QLockFile::LockFailedError;
}

void SingleInstance::listen() {
  const QString name = folder_ + QStringLiteral("/quellwyn.socket");
  // Holding the lock, any socket there was left by a copy that ended without closing it.
  QLocalServer::removeServer(name);
  if (!server_.listen(name))
    log::Line("start", "files cannot be handed to this copy: %s", qPrintable(server_.errorString()));
}

void SingleInstance::takeConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLineBytes) socket->abort();
        return;
      }
      const QString path = QString::fromUtf8(socket->readLine(kMaxLineBytes)).trimmed();
      const bool acceptable = AcceptablePath(path);
      // Answered before the piano opens it: a message about the file must not keep the later
      // copy waiting.
      socket->write(acceptable ? "ok\n" : "no\n");
      socket->flush();
      socket->disconnectFromServer();
      // Opened once this handler has returned: a message about the piece runs an event loop of
      // its own, in which the socket, now disconnected, is deleted.
      if (acceptable) {
        QMetaObject::invokeMethod(
            this, [this, path] { emit pieceHandedOver(path); }, Qt::QueuedConnection);
      }
    });
  }
}

bool SingleInstance::AcceptablePath(const QString& path) {
  const QFileInfo file(path);
  return !path.isEmpty() && file.isAbsolute() && file.isFile() && file.isReadable();
}

bool SingleInstance::handOver(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(folder_ + QStringLiteral("/quellwyn.socket"));
  if (!socket.waitForConnected(kHandOverMs)) return false;
  socket.write(path.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(kHandOverMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kHandOverMs)) return false;
  }
  return socket.readLine().startsWith("ok");
}

void SingleInstance::release() {
  server_.close();
  lock_->unlock();
}

}  // namespace quellwyn::app
