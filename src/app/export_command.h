// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The command line that exports the saved take (--export-midi, --export-audio) or lists the
// options (--help). It runs without a window, a sound stream or the single-instance lock, so it
// works beside a running piano and on a machine with no display.
namespace quellwyn::app {

// True when the arguments ask for the command line rather than the piano.
bool WantsCommandLine(int argc, char** argv);

// Runs the command line with `arguments` (the program's name first) on the take saved in
// `dataFolder`. Returns the exit code: 0, or 1 after one line on standard error saying why.
int RunCommandLine(const QStringList& arguments, const QString& dataFolder);

}  // namespace quellwyn::app
