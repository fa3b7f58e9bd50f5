// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/virtual_key.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <map>

#include "keyboard/key_map.h"

namespace quellwyn::keyboard {
namespace {

// Checks how a key press becomes a virtual-key code: the scan code decides first, and the Qt key
// stands in when the scan code is zero or unknown. Press builds events whose native virtual key
// and native modifiers are zero, so a result cannot come from those fields. Tables of US
// positions, of other layouts' characters and of Qt keys drive the tests, and the layout test
// passes each code on to KeyToNote to show that the note stays with the position.
QKeyEvent Press(quint32 scanCode, int qtKey, const QString& text,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QKeyEvent(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0, text);
}

// X11 key codes (evdev + 8) of a US keyboard and the virtual-key code of each key.
struct ScanRow {
  quint32 scanCode;
  int vk;
  const char* key;
};

// Several positions may share one code: both shifts, 50 and 62, give 16, and both enter keys give
// 13. The keypad keeps codes of its own, so keypad 1 gives 97 where the digit 1 gives 49.
constexpr ScanRow kUsPositions[] = {
    {38, 65, "A"},
    {39, 83, "S"},
    {40, 68, "D"},
    {52, 90, "Z"},
    {53, 88, "X"},
    {54, 67, "C"},
    {55, 86, "V"},
    {56, 66, "B"},
    {57, 78, "N"},
    {58, 77, "M"},
    {59, 188, ","},
    {60, 190, "."},
    {61, 191, "/"},
    {46, 76, "L"},
    {47, 186, ";"},
    {48, 222, "'"},
    {30, 85, "U"},
    {24, 81, "Q"},
    {25, 87, "W"},
    {29, 89, "Y"},
    {10, 49, "1"},
    {19, 48, "0"},
    {65, 32, "space"},
    {50, 16, "left shift"},
    {62, 16, "right shift"},
    {37, 17, "left ctrl"},
    {105, 17, "right ctrl"},
    {36, 13, "enter"},
    {104, 13, "keypad enter"},
    {9, 27, "escape"},
    {66, 20, "caps lock"},
    {111, 38, "up"},
    {113, 37, "left"},
    {114, 39, "right"},
    {116, 40, "down"},
    {67, 112, "F1"},
    {76, 121, "F10"},
    {95, 122, "F11"},
    {96, 123, "F12"},
    {106, 111, "keypad /"},
    {87, 97, "keypad 1"},
};

TEST(VirtualKeyFromScanCode, UsKeyPositions) {
  for (const ScanRow& row : kUsPositions) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(VirtualKeyFromScanCode(row.scanCode), row.vk);
  }
}

TEST(VirtualKeyFromScanCode, CodesWithoutAKeyGiveZero) {
  // 0, 1 and 7 lie below the offset of 8, where an unsigned subtraction would wrap to a huge
  // index; 100000 lies far above the codes in the table.
  for (quint32 code : {0u, 1u, 7u, 8u, 255u, 100000u}) EXPECT_EQ(VirtualKeyFromScanCode(code), 0);
}

TEST(VirtualKeyFromScanCode, EachLetterAndPlayingSymbolSitsOnExactlyOnePosition) {
  std::map<int, int> positions;
  // Counts how many scan codes lead to each virtual key. Scan codes without a key all gather under
  // 0, which is not checked. The lookups below create missing entries as 0, so a letter without a
  // position fails just as one with two does.
  for (quint32 code = 0; code < 512; ++code) ++positions[VirtualKeyFromScanCode(code)];
  for (int letter = 'A'; letter <= 'Z'; ++letter) EXPECT_EQ(positions[letter], 1) << char(letter);
  for (int digit = '0'; digit <= '9'; ++digit) EXPECT_EQ(positions[digit], 1) << char(digit);
  for (int symbol : {186, 188, 190, 191, 222}) EXPECT_EQ(positions[symbol], 1) << symbol;
}

// What other layouts print on the keys that play: the position decides, not the character.
struct LayoutRow {
  const char* layout;
  quint32 scanCode;
  int qtKey;
  const char* text;
  int vk;
  int note;
};

// Rows with one scan code expect one result whatever the character: 52 gives 90 and note 34 for
// both W and Y. The A printed at 24 and the Z printed at 29 would play if the character counted,
// but their positions expect -1.
const LayoutRow kLayouts[] = {
    {"QWERTY A", 38, Qt::Key_A, "a", 65, 29},
    {"AZERTY Q on the A key", 38, Qt::Key_Q, "q", 65, 29},
    {"AZERTY W on the Z key", 52, Qt::Key_W, "w", 90, 34},
    {"AZERTY comma on the M key", 58, Qt::Key_Comma, ",", 77, 44},
    {"AZERTY semicolon on the comma key", 59, Qt::Key_Semicolon, ";", 188, 46},
    {"AZERTY colon on the period key", 60, Qt::Key_Colon, ":", 190, 48},
    {"AZERTY ! on the slash key", 61, Qt::Key_Exclam, "!", 191, 50},
    {"AZERTY M on the semicolon key", 47, Qt::Key_M, "m", 186, 53},
    {"AZERTY u-grave on the quote key", 48, Qt::Key_Ugrave, "\u00f9", 222, 55},
    {"AZERTY A on the Q key", 24, Qt::Key_A, "a", 81, -1},
    {"QWERTZ Y on the Z key", 52, Qt::Key_Y, "y", 90, 34},
    {"QWERTZ Z on the Y key", 29, Qt::Key_Z, "z", 89, -1},
    {"QWERTZ o-umlaut on the semicolon key", 47, Qt::Key_Odiaeresis, "\u00f6", 186, 53},
    {"QWERTZ minus on the slash key", 61, Qt::Key_Minus, "-", 191, 50},
};

TEST(VirtualKeyFromEvent, SamePositionSameCodeOnEveryLayout) {
  for (const LayoutRow& row : kLayouts) {
    SCOPED_TRACE(row.layout);
    // The text is decoded as UTF-8 because some rows hold letters outside ASCII.
    const QKeyEvent event = Press(row.scanCode, row.qtKey, QString::fromUtf8(row.text));
    EXPECT_EQ(VirtualKeyFromEvent(event), row.vk);
    EXPECT_EQ(KeyToNote(VirtualKeyFromEvent(event)), row.note);
  }
}

TEST(VirtualKeyFromEvent, ShiftAndCapsLockGiveTheUpperCaseCode) {
  const QKeyEvent plain = Press(55, Qt::Key_V, "v");
  const QKeyEvent shifted = Press(55, Qt::Key_V, "V", Qt::ShiftModifier);
  // Qt has no modifier flag for caps lock, so only the upper-case text sets this event apart from
  // the plain one.
  const QKeyEvent capsLock = Press(55, Qt::Key_V, "V");
  // Shift changes the Qt key itself here, from comma to less-than, yet position 59 still gives
  // 188.
  const QKeyEvent shiftedComma = Press(59, Qt::Key_Less, "<", Qt::ShiftModifier);
  EXPECT_EQ(VirtualKeyFromEvent(plain), 86);
  EXPECT_EQ(VirtualKeyFromEvent(shifted), 86);
  EXPECT_EQ(VirtualKeyFromEvent(capsLock), 86);
  EXPECT_EQ(VirtualKeyFromEvent(shiftedComma), 188);
}

TEST(VirtualKeyFromEvent, WithoutScanCodeFallsBackToTheQtKey) {
  EXPECT_EQ(VirtualKeyFromEvent(Press(0, Qt::Key_V, "v")), 86);
  EXPECT_EQ(VirtualKeyFromEvent(Press(0, Qt::Key_Comma, ",")), 188);
  // The keypad modifier has to reach the fallback: the same Qt key gives 111 with it and 191
  // without it.
  EXPECT_EQ(VirtualKeyFromEvent(Press(0, Qt::Key_Slash, "/", Qt::KeypadModifier)), 111);
  // A scan code the table does not know (a multimedia key, say) leaves it to the Qt key too.
  EXPECT_EQ(VirtualKeyFromEvent(Press(300, Qt::Key_Space, " ")), 32);
}

struct QtKeyRow {
  int qtKey;
  // Chooses between two codes of one Qt key: a period is 190 on the main block and 110 on the
  // keypad.
  bool keypad;
  int vk;
  const char* name;
};

// A shifted character gives the code of the US key that prints it, so the exclamation mark gives
// 49, as the digit 1 does. Keys with no US counterpart, such as e-acute, give 0.
const QtKeyRow kQtKeys[] = {
    {Qt::Key_A, false, 65, "A"},
    {Qt::Key_Z, false, 90, "Z"},
    {Qt::Key_0, false, 48, "0"},
    {Qt::Key_9, false, 57, "9"},
    {Qt::Key_Comma, false, 188, ","},
    {Qt::Key_Less, false, 188, "<"},
    {Qt::Key_Period, false, 190, "."},
    {Qt::Key_Greater, false, 190, ">"},
    {Qt::Key_Slash, false, 191, "/"},
    {Qt::Key_Question, false, 191, "?"},
    {Qt::Key_Semicolon, false, 186, ";"},
    {Qt::Key_Colon, false, 186, ":"},
    {Qt::Key_Apostrophe, false, 222, "'"},
    {Qt::Key_QuoteDbl, false, 222, "\""},
    {Qt::Key_Exclam, false, 49, "!"},
    {Qt::Key_ParenRight, false, 48, ")"},
    {Qt::Key_Space, false, 32, "space"},
    {Qt::Key_Shift, false, 16, "shift"},
    {Qt::Key_Control, false, 17, "ctrl"},
    {Qt::Key_Return, false, 13, "return"},
    {Qt::Key_Enter, true, 13, "keypad enter"},
    {Qt::Key_Left, false, 37, "left"},
    {Qt::Key_Down, false, 40, "down"},
    {Qt::Key_F1, false, 112, "F1"},
    {Qt::Key_F12, false, 123, "F12"},
    {Qt::Key_5, true, 101, "keypad 5"},
    {Qt::Key_Slash, true, 111, "keypad /"},
    {Qt::Key_Period, true, 110, "keypad ."},
    {Qt::Key_Asterisk, true, 106, "keypad *"},
    {Qt::Key_Eacute, false, 0, "e-acute"},
    {Qt::Key_unknown, false, 0, "unknown"},
};

TEST(VirtualKeyFromQtKey, UsLayoutCodes) {
  for (const QtKeyRow& row : kQtKeys) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VirtualKeyFromQtKey(row.qtKey, row.keypad), row.vk);
  }
}

}  // namespace
}  // namespace quellwyn::keyboard
