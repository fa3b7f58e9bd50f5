// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::app {

// Puts every open pop-up menu on the accessibility bus, beside the windows, while it is open.
//
// Qt's accessible application lists its top-level windows but leaves out pop-ups, and its AT-SPI
// bridge ignores the start of a pop-up menu. A menu's own interface names the application as its
// parent, yet the application does not count it among its children: with the menu open, a
// screen reader that walks the tree finds only the main window, and hears an item only once
// the keyboard moves onto it. This lists the open menus after the windows, and tells the bus
// when one opens or closes, as GTK does for its menus.
//
// Safe to call more than once; the first call needs the QApplication.
void ListOpenMenusInAccessibilityTree();

}  // namespace quellwyn::app
