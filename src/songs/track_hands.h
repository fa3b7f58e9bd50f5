// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "songs/piece.h"

// Which hand plays each track of a MIDI file, from what the reader has seen of the tracks: their
// names, how many notes a hand could play and how high they lie. A file says nothing of hands,
// so this is a guess, in the order a learner would make it: the names first, then the pitch.
namespace quellwyn::songs {

// Middle C (C4): a track split between the hands gives this key and above to the right.
inline constexpr int kMiddleCKey = 39;

struct TrackSummary {
  std::string_view name;  // UTF-8, as the file writes it; empty for none
  int notes = 0;          // notes a hand could play: on the 88 keys, not on channel 10
  double averageKey = 0;  // of those notes
};

// kSplit: the track's notes go to the right hand from kMiddleCKey up, to the left below it.
enum class TrackHand { kRight, kLeft, kSplit, kOther };

// The hand a track's name names: "Piano RH", "Right Hand", "r.h.", "LH", "钢琴左手"; case
// ignored. None for a name that names no hand or both ("Left & Right"); "Rhythm" names none.
std::optional<Hand> HandOfTrackName(std::string_view name);

// One entry per track. Where a track with notes names a hand, the named tracks are their hands
// and the rest kOther (a name on a track without notes, such as a title on the tempo track, is
// no hand). Otherwise the tracks with notes: one is split at middle C; of two, the higher on
// average is the right hand (the first on a tie); of more, the two with most notes (the earlier
// on a tie) are the hands by the same rule and the rest kOther. A track without notes is kOther.
std::vector<TrackHand> AssignTrackHands(std::span<const TrackSummary> tracks);

// The hand of one note of a track given `hand`.
inline Hand HandOfNote(TrackHand hand, int key) {
  switch (hand) {
    case TrackHand::kRight:
      return Hand::kRight;
    case TrackHand::kLeft:
      return Hand::kLeft;
    case TrackHand::kSplit:
      return key >= kMiddleCKey ? Hand::kRight : Hand::kLeft;
    case TrackHand::kOther:
      break;
  }
  return Hand::kOther;
}

}  // namespace quellwyn::songs
