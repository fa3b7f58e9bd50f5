// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What engraving a written piece must give, whatever the piece: every bar on a system, each once
// and in order, its onsets left to right between its bar lines, every symbol at a finite place on
// the page, slurs and hairpins from left to right, every syllable's text there.

#include <cmath>

#include "fuzz_check.h"
#include "notation/engraving.h"

namespace quellwyn::fuzz {

inline void CheckEngraving(const notation::WrittenPiece& written, std::span<const int> fingers) {
  const notation::EngravedPage page = notation::Engrave(written, fingers, 90);
  const std::size_t bars = written.staves[0].bars.size();
  FUZZ_CHECK(page.barPlaces.size() == bars);
  int next = 0;
  for (const notation::EngravedSystem& system : page.systems) {
    FUZZ_CHECK(!system.bars.empty());
    FUZZ_CHECK(system.height > 0 && std::isfinite(system.height));
    for (const notation::EngravedBar& bar : system.bars) {
      FUZZ_CHECK(bar.bar == next++);
      FUZZ_CHECK(bar.left < bar.right);
      double x = bar.left;
      for (const auto& [units, at] : bar.onsets) {
        FUZZ_CHECK(at >= x && at <= bar.right + 1e-9);
        x = at;
      }
    }
    for (const notation::Engraved& e : system.symbols) {
      FUZZ_CHECK(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.x2) && std::isfinite(e.y2));
      // Slurs and hairpins run left to right; a dynamic's letters are ones the view can write.
      if (e.symbol == notation::Symbol::kSlur || e.symbol == notation::Symbol::kHairpin) {
        FUZZ_CHECK(e.x < e.x2);
      }
      if (e.symbol == notation::Symbol::kLyric) {
        FUZZ_CHECK(e.value >= 0 && static_cast<std::size_t>(e.value) < system.texts.size());
      }
      if (e.symbol == notation::Symbol::kDynamic) {
        FUZZ_CHECK(e.value != 0 && notation::DynamicCode(notation::DynamicName(e.value)) == e.value);
      }
    }
  }
  FUZZ_CHECK(static_cast<std::size_t>(next) == bars);
}

}  // namespace quellwyn::fuzz
