// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quellwyn::app {

// The folder of the music data files and the recording: the per-user application data folder,
// which follows XDG_DATA_HOME. Needs a QCoreApplication with its names set.
QString DataFolderPath();

}  // namespace quellwyn::app
