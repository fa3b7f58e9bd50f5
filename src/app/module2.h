// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quellwyn::app {

// Process-wide strings of the start-up module.
struct Module2 {
  QString SystemFolder;  // with its trailing backslash; empty when it cannot be derived
  QString WorkPath;      // scratch: first the ComSpec value
  QString SlashPos;      // 1-based position of the last backslash in WorkPath, as text
};

// Derives the system folder from the command interpreter's path in `comSpec`
// (C:\WINDOWS\system32\cmd.exe gives C:\WINDOWS\system32\).
void FindSystemFolder(Module2& module, const QString& comSpec);

// The folder of the music data files and the recording: the per-user application data folder,
// which follows XDG_DATA_HOME. Needs a QCoreApplication with its names set.
QString DataFolderPath();

}  // namespace quellwyn::app
