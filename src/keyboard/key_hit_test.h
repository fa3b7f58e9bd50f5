// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

namespace quellwyn::keyboard {

// The key under a point in window pixels, or -1 over no key. Black keys lie in front of the white
// keys; where two neighbouring white keys share a pixel column, the higher key is in front.
int KeyAt(QPoint windowPixel);

}  // namespace quellwyn::keyboard
