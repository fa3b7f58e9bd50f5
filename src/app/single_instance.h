// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace quellwyn::app {

// Tells whether another copy of the piano runs, by a lock file in the user's runtime folder.
// The lock names its owner's process, so a copy that crashed does not keep it held.
class SingleInstance {
 public:
  // `folder` empty: the user's runtime folder.
  explicit SingleInstance(const QString& folder = {});

  // True when another running copy holds the lock; otherwise this copy takes it.
  bool anotherIsRunning();
  // Lets the next copy start, before this one's slower ways out (closing the sound stream).
  void release();

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace quellwyn::app
