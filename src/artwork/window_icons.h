// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

namespace quellwyn::artwork {

// The main window's icon: piano keys under a staff carrying two notes. Drawn for every size
// asked; at 32 pixels and below the staff keeps three lines so it stays readable.
QIcon MainWindowIcon();
QImage MainWindowIconImage(int size, qreal dpr = 1.0);

// The help window's icon: a row of piano keys on the same tile.
QIcon HelpWindowIcon();
QImage HelpWindowIconImage(int size, qreal dpr = 1.0);

}  // namespace quellwyn::artwork
