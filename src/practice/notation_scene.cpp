// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/notation_scene.h"

#include <algorithm>

#include "notation/grid_setting.h"

namespace quellwyn::practice {

NotationScene::NotationScene(const songs::Piece& piece, const songs::PracticeTimeline& timeline)
    : written_(notation::SetOnGrid(piece)),
      tempo_(piece),
      ticksPerQuarter_(std::max(1, piece.ticksPerQuarter)) {
  const auto& bars = written_.staves[0].bars;
  for (const notation::WrittenBar& bar : bars) barTicks_.push_back(bar.startTick);
  if (!bars.empty()) {
    barTicks_.push_back(bars.back().startTick +
                        std::int64_t{bars.back().length} * ticksPerQuarter_ /
                            notation::kUnitsPerQuarter);
  }
  for (const songs::PieceNote& note : piece.notes) fingers_.push_back(note.finger);
  timelineOfNote_.assign(piece.notes.size(), -1);
  for (std::size_t i = 0; i < timeline.notes.size(); ++i) {
    const int note = timeline.notes[i].index;
    if (note >= 0 && static_cast<std::size_t>(note) < timelineOfNote_.size())
      timelineOfNote_[static_cast<std::size_t>(note)] = static_cast<int>(i);
  }
}

WrittenPlace NotationScene::PlaceAt(double sec) const {
  if (barTicks_.size() < 2) return {};
  const double tick = tempo_.TickAt(sec);
  // The bar that holds the tick: the last one starting at or before it (the first before all).
  const auto after = std::upper_bound(barTicks_.begin(), barTicks_.end() - 1, tick,
                                      [](double t, std::int64_t start) { return t < double(start); });
  const int bar = std::max(0, static_cast<int>(after - barTicks_.begin()) - 1);
  const double units = (tick - double(barTicks_[static_cast<std::size_t>(bar)])) *
                       notation::kUnitsPerQuarter / ticksPerQuarter_;
  return {bar, units};
}

int NotationScene::TimelineNoteOf(int pieceNote) const {
  if (pieceNote < 0 || static_cast<std::size_t>(pieceNote) >= timelineOfNote_.size()) return -1;
  return timelineOfNote_[static_cast<std::size_t>(pieceNote)];
}

}  // namespace quellwyn::practice
