// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace quellwyn::app {

// Tells whether another copy of the piano runs, by a lock file in the user's runtime folder.
// The lock names its owner's process, so a copy that crashed does not keep it held. The copy
// that holds it listens on a local socket beside it, so that a later start with a piece's file
// hands that file over instead of opening a second piano.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // `folder` empty: the user's runtime folder.
  explicit SingleInstance(const QString& folder = {});
  ~SingleInstance() override;

  // True when another running copy holds the lock; otherwise this copy takes it and listens.
  bool anotherIsRunning();
  // Gives `path` to the copy that runs; true once that copy has it.
  bool handOver(const QString& path);
  // Lets the next copy start, before this one's slower ways out (closing the sound stream).
  void release();

  // What a handed-over line may name: an absolute path to a regular file this user can read.
  // Anything else is dropped: the socket is open to every program of the user.
  static bool AcceptablePath(const QString& path);

 signals:
  // A later copy was started with this file: the piano opens it.
  void pieceHandedOver(const QString& path);

 private:
  void listen();
  void takeConnection();

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace quellwyn::app
