// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_map.h"

#include <array>

namespace quellwyn::keyboard {
namespace {

struct KeyRow {
  int keyCode;
  int note;
};

// Sixteen white keys from D3 to E5 on the bottom and home rows, plus the reserved U.
constexpr std::array<KeyRow, 17> kKeyRows = {{
    {65, 29},   // A  D3
    {83, 31},   // S  E3
    {68, 32},   // D  F3
    {90, 34},   // Z  G3
    {88, 36},   // X  A3
    {67, 38},   // C  B3
    {86, 39},   // V  C4
    {66, 41},   // B  D4
    {78, 43},   // N  E4
    {77, 44},   // M  F4
    {188, 46},  // ,  G4
    {190, 48},  // .  A4
    {191, 50},  // /  B4
    {76, 51},   // L  C5
    {186, 53},  // ;  D5
    {222, 55},  // '  E5
    {kReservedKeyCode, 0},
}};

}  // namespace

int KeyToNote(int keyCode) {
  for (const KeyRow& row : kKeyRows) {
    if (row.keyCode == keyCode) return row.note;
  }
  return -1;
}

}  // namespace quellwyn::keyboard
