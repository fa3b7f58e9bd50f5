// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/virtual_key.h"

#include <QKeyEvent>
#include <array>

namespace quellwyn::keyboard {
namespace {

// X11 and Wayland key codes are the kernel's evdev codes shifted by 8.
constexpr quint32 kEvdevOffset = 8;

// Virtual-key code by evdev code (linux/input-event-codes.h), for the keys of a PC keyboard.
constexpr std::array<int, 128> MakeEvdevTable() {
  std::array<int, 128> t{};
  t[1] = vk::kEscape;
  for (int d = 1; d <= 9; ++d) t[1 + d] = '0' + d;  // KEY_1..KEY_9 are 2..10
  t[11] = '0';
  t[12] = 189;  // -
  t[13] = 187;  // =
  t[14] = vk::kBack;
  t[15] = vk::kTab;
  const char* top = "QWERTYUIOP";
  for (int i = 0; top[i] != '\0'; ++i) t[16 + i] = top[i];
  t[26] = 219;  // [
  t[27] = 221;  // ]
  t[28] = vk::kReturn;
  t[29] = vk::kControl;
  const char* home = "ASDFGHJKL";
  for (int i = 0; home[i] != '\0'; ++i) t[30 + i] = home[i];
  t[39] = vk::kOemSemicolon;
  t[40] = vk::kOemQuote;
  t[41] = 192;  // `
  t[42] = vk::kShift;
  t[43] = 220;  // backslash
  const char* bottom = "ZXCVBNM";
  for (int i = 0; bottom[i] != '\0'; ++i) t[44 + i] = bottom[i];
  t[51] = vk::kOemComma;
  t[52] = vk::kOemPeriod;
  t[53] = vk::kOemSlash;
  t[54] = vk::kShift;
  t[55] = 106;  // keypad *
  t[56] = vk::kMenu;
  t[57] = vk::kSpace;
  t[58] = vk::kCapital;
  for (int f = 0; f < 10; ++f) t[59 + f] = vk::kF1 + f;  // F1..F10
  t[69] = 144;                                           // Num Lock
  t[70] = 145;                                           // Scroll Lock
  // Keypad digits as the numeric-keypad codes, whatever Num Lock says.
  t[71] = 103;
  t[72] = 104;
  t[73] = 105;
  t[74] = 109;  // keypad -
  t[75] = 100;
  t[76] = 101;
  t[77] = 102;
  t[78] = 107;  // keypad +
  t[79] = 97;
  t[80] = 98;
  t[81] = 99;
  t[82] = 96;
  t[83] = 110;  // keypad .
  t[86] = 226;  // the extra key left of Z on ISO keyboards
  t[87] = vk::kF1 + 10;
  t[88] = vk::kF1 + 11;
  t[96] = vk::kReturn;  // keypad Enter
  t[97] = vk::kControl;
  t[98] = 111;  // keypad /
  t[99] = 44;   // Print Screen
  t[100] = vk::kMenu;
  t[102] = 36;  // Home
  t[103] = vk::kUp;
  t[104] = 33;  // Page Up
  t[105] = vk::kLeft;
  t[106] = vk::kRight;
  t[107] = 35;  // End
  t[108] = vk::kDown;
  t[109] = 34;  // Page Down
  t[110] = 45;  // Insert
  t[111] = 46;  // Delete
  t[119] = 19;  // Pause
  t[125] = 91;  // left Super
  t[126] = 92;  // right Super
  t[127] = 93;  // Menu
  return t;
}

constexpr std::array<int, 128> kEvdevToVk = MakeEvdevTable();

struct QtKeyRow {
  int qtKey;
  int vk;
};

// Keys outside the contiguous letter, digit and function-key ranges. Shifted symbols give the
// code of the key they sit on in the US layout.
constexpr std::array<QtKeyRow, 60> kQtKeyRows = {{
    {Qt::Key_Space, vk::kSpace},
    {Qt::Key_Comma, vk::kOemComma},
    {Qt::Key_Less, vk::kOemComma},
    {Qt::Key_Period, vk::kOemPeriod},
    {Qt::Key_Greater, vk::kOemPeriod},
    {Qt::Key_Slash, vk::kOemSlash},
    {Qt::Key_Question, vk::kOemSlash},
    {Qt::Key_Semicolon, vk::kOemSemicolon},
    {Qt::Key_Colon, vk::kOemSemicolon},
    {Qt::Key_Apostrophe, vk::kOemQuote},
    {Qt::Key_QuoteDbl, vk::kOemQuote},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
    {Qt::Key_Shift, vk::kShift},
    {Qt::Key_Control, vk::kControl},
    {Qt::Key_Alt, vk::kMenu},
    {Qt::Key_AltGr, vk::kMenu},
    {Qt::Key_Meta, 91},
    {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_CapsLock, vk::kCapital},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_Return, vk::kReturn},
    {Qt::Key_Enter, vk::kReturn},
    {Qt::Key_Escape, vk::kEscape},
    {Qt::Key_Tab, vk::kTab},
    {Qt::Key_Backtab, vk::kTab},
    {Qt::Key_Backspace, vk::kBack},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Home, 36},
    {Qt::Key_End, 35},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_Left, vk::kLeft},
    {Qt::Key_Up, vk::kUp},
    {Qt::Key_Right, vk::kRight},
    {Qt::Key_Down, vk::kDown},
}};

constexpr std::array<QtKeyRow, 6> kKeypadRows = {{
    {Qt::Key_Asterisk, 106},
    {Qt::Key_Plus, 107},
    {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},
    {Qt::Key_Comma, 110},  // the decimal key of layouts with a decimal comma
    {Qt::Key_Slash, 111},
}};

}  // namespace

int VirtualKeyFromScanCode(quint32 scanCode) {
  if (scanCode < kEvdevOffset || scanCode - kEvdevOffset >= kEvdevToVk.size()) return 0;
  return kEvdevToVk[scanCode - kEvdevOffset];
}

int VirtualKeyFromQtKey(int qtKey, bool keypad) {
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
    for (const QtKeyRow& row : kKeypadRows) {
      if (row.qtKey == qtKey) return row.vk;
    }
  }
  // Qt numbers letters and digits by their upper-case ASCII codes, as Windows does.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return qtKey;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::kF1 + (qtKey - Qt::Key_F1);
  for (const QtKeyRow& row : kQtKeyRows) {
    if (row.qtKey == qtKey) return row.vk;
  }
  return 0;
}

int VirtualKeyFromEvent(const QKeyEvent& event) {
  if (event.nativeScanCode() != 0) {
    const int code = VirtualKeyFromScanCode(event.nativeScanCode());
    if (code != 0) return code;
  }
  return VirtualKeyFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

}  // namespace quellwyn::keyboard
