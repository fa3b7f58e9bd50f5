// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_folder.h"

#include <QStandardPaths>

namespace quellwyn::app {

// Asks Qt for the location but creates nothing, so the folder may be missing.
QString DataFolderPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace quellwyn::app
