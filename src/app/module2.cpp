// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/module2.h"

#include <QStandardPaths>

namespace quellwyn::app {

// Cuts the path just after its last backslash: in C:\A\cmd.exe that is index 4, so SlashPos
// becomes 5 and the folder C:\A\; without a backslash, -1 + 1 = 0 leaves the folder empty.
void FindSystemFolder(Module2& module, const QString& comSpec) {
  module.WorkPath = comSpec;
  const qsizetype slash = module.WorkPath.lastIndexOf(QLatin1Char('\\'));
  const qsizetype position = slash + 1;  // 1-based; 0 when there is none
  module.SlashPos = QString::number(position);
  module.SystemFolder = module.WorkPath.left(position).trimmed();
}

QString DataFolderPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace quellwyn::app
