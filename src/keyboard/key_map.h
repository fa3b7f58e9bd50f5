// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::keyboard {

// Key code that maps to note 0 and that LastKeyCode holds before the first key press and after an
// unmapped key, so the key played last always names a real key.
inline constexpr int kReservedKeyCode = 85;  // U

// Note index (0..87) that a Windows virtual-key code plays, or -1 when the key plays nothing.
// Pure: no modifier, mode or transposition affects the result.
int KeyToNote(int keyCode);

}  // namespace quellwyn::keyboard
