// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "notation/written_piece.h"

namespace quellwyn::notation {

// A staff as a line a table can hold: "C4/4. D4/8 | F#4*/2~ | F#4/4 r/4 r/2", one event a word:
// the spelled keys joined by '+' (a '*' after a key whose sign is shown), or "r"; then the value
// (1 2 4 8 16 32), '.' dotted, 't' a triplet member, '~' tied to the next. Bars split by " | ".
inline std::string StaffText(const WrittenStaff& staff) {
  std::string text;
  for (const WrittenBar& bar : staff.bars) {
    if (!text.empty()) text += " |";
    for (const WrittenEvent& e : bar.events) {
      text += ' ';
      if (e.IsRest()) text += 'r';
      for (std::size_t i = 0; i < e.keys.size(); ++i) {
        const WrittenKey& k = e.keys[i];
        if (i > 0) text += '+';
        text += k.spelling.step;
        static const char* kAlters[] = {"bb", "b", "", "#", "x"};
        text += k.spelling.alter == 0 && k.showAccidental ? "n" : kAlters[k.spelling.alter + 2];
        text += std::to_string(k.spelling.octave);
        if (k.showAccidental) text += '*';
      }
      text += '/' + std::to_string(1 << static_cast<int>(e.duration.value));
      if (e.duration.dotted) text += '.';
      if (e.duration.triplet) text += 't';
      if (e.tieToNext) text += '~';
    }
  }
  return text.empty() ? text : text.substr(1);
}

}  // namespace quellwyn::notation
