// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class QKeyEvent;

namespace quellwyn::keyboard {

// Windows virtual-key codes of the keys the piano cares about.
namespace vk {
inline constexpr int kBack = 8;
inline constexpr int kTab = 9;
inline constexpr int kReturn = 13;
inline constexpr int kShift = 16;
inline constexpr int kControl = 17;
inline constexpr int kMenu = 18;  // Alt
inline constexpr int kCapital = 20;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kF1 = 112;
inline constexpr int kOemSemicolon = 186;     // ;
inline constexpr int kOemPlus = 187;          // =
inline constexpr int kOemComma = 188;         // ,
inline constexpr int kOemPeriod = 190;        // .
inline constexpr int kOemSlash = 191;         // /
inline constexpr int kOemOpenBracket = 219;   // [
inline constexpr int kOemCloseBracket = 221;  // ]
inline constexpr int kOemQuote = 222;         // '
}  // namespace vk

// The virtual-key code of the US-layout key at a physical position, given as the native scan code
// of X11 and Wayland (the Linux evdev code + 8). Letters give the upper-case code, so the result
// does not depend on the active layout, Shift or Caps Lock. 0 for a scan code with no such key.
int VirtualKeyFromScanCode(quint32 scanCode);

// The virtual-key code for a Qt key, for events that carry no scan code. Without a position to go
// by this assumes the US layout: shifted symbols give the code of their unshifted key ("<" gives
// the code of ","). keypad marks a key of the numeric keypad. 0 for a key with no code.
int VirtualKeyFromQtKey(int qtKey, bool keypad = false);

// The virtual-key code of a key press: by scan code where the event has one, else by Qt key.
int VirtualKeyFromEvent(const QKeyEvent& event);

}  // namespace quellwyn::keyboard
