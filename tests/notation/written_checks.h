// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "base/piano_keys.h"
#include "notation/written_piece.h"

namespace quellwyn::notation {

// What any setting must keep, whatever the piece: both staves have the same bars; each bar's
// events follow one another from its start and fill it; each is as long as its written value
// (a whole-bar rest aside); a tie leads to a note of the same keys; a spelled key names its own
// pitch; a rest has no tie. The first fault found, or "".
inline std::string WrittenFault(const WrittenPiece& written) {
  static constexpr int kNatural[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (written.staves[0].bars.size() != written.staves[1].bars.size()) return "staves differ";
  for (int s = 0; s < 2; ++s) {
    for (const bool lower : {false, true}) {
      const WrittenEvent* tiedFrom = nullptr;
      for (std::size_t b = 0; b < written.staves[s].bars.size(); ++b) {
        const WrittenBar& bar = written.staves[s].bars[b];
        const std::vector<WrittenEvent>& events = lower ? bar.lowerVoice : bar.events;
        const std::string where = "staff " + std::to_string(s + 1) + (lower ? " lower voice" : "") +
                                  " bar " + std::to_string(b + 1);
        // A second voice may be silent in a bar: then it writes nothing there.
        if (lower && events.empty()) {
          if (tiedFrom != nullptr) return where + ": tied into a bar without the voice";
          continue;
        }
        int at = 0;
        for (const WrittenEvent& e : events) {
          if (e.start != at) return where + ": a gap or overlap";
          const bool wholeBarRest = e.IsRest() && e.length == bar.length && e.start == 0;
          if (!wholeBarRest && e.length != UnitsOf(e.duration)) return where + ": length and value";
          if (e.IsRest() && e.tieToNext) return where + ": a tied rest";
          if (tiedFrom != nullptr) {
            if (e.keys.size() != tiedFrom->keys.size()) return where + ": a tie to other keys";
            for (std::size_t k = 0; k < e.keys.size(); ++k) {
              if (e.keys[k].key != tiedFrom->keys[k].key) return where + ": a tie to other keys";
            }
          }
          for (const WrittenKey& k : e.keys) {
            if (k.spelling.step < 'A' || k.spelling.step > 'G') return where + ": no step";
            const int midi =
                (k.spelling.octave + 1) * 12 + kNatural[k.spelling.step - 'A'] + k.spelling.alter;
            if (midi != base::MidiNoteOfKey(k.key)) return where + ": spelled as another pitch";
          }
          tiedFrom = e.tieToNext ? &e : nullptr;
          at += e.length;
        }
        if (at != bar.length) return where + ": the bar is not filled";
      }
      if (tiedFrom != nullptr) return "staff " + std::to_string(s + 1) + ": tied past the end";
    }
  }
  return "";
}

}  // namespace quellwyn::notation
