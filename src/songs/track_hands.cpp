// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/track_hands.h"

#include <algorithm>
#include <string>

namespace quellwyn::songs {
namespace {

// What one word of a name says. Words, not substrings, so that "Rhythm" or "Lhasa" say nothing;
// a word that starts with right or left ("RightHand", "lefthand") says its hand.
std::optional<Hand> HandOfWord(std::string_view word) {
  if (word == "rh" || word.starts_with("right")) return Hand::kRight;
  if (word == "lh" || word.starts_with("left")) return Hand::kLeft;
  return std::nullopt;
}

}  // namespace

std::optional<Hand> HandOfTrackName(std::string_view name) {
  bool right = name.find("右手") != std::string_view::npos;
  bool left = name.find("左手") != std::string_view::npos;
  // Lower case, dots dropped ("R.H." is "rh"), split at anything but ASCII letters and digits,
  // so the bytes of Chinese text separate words too ("钢琴RH").
  std::string word;
  auto endWord = [&] {
    const std::optional<Hand> hand = HandOfWord(word);
    right = right || hand == Hand::kRight;
    left = left || hand == Hand::kLeft;
    word.clear();
  };
  for (const char c : name) {
    if (c == '.') continue;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (c >= 'A' && c <= 'Z') {
      word += static_cast<char>(c - 'A' + 'a');
    } else {
      endWord();
    }
  }
  endWord();
  if (right == left) return std::nullopt;
  return right ? Hand::kRight : Hand::kLeft;
}

std::vector<TrackHand> AssignTrackHands(std::span<const TrackSummary> tracks) {
  std::vector<TrackHand> hands(tracks.size(), TrackHand::kOther);
  bool named = false;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].notes == 0) continue;
    if (const std::optional<Hand> hand = HandOfTrackName(tracks[i].name)) {
      hands[i] = *hand == Hand::kRight ? TrackHand::kRight : TrackHand::kLeft;
      named = true;
    }
  }
  if (named) return hands;

  std::vector<std::size_t> playing;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].notes > 0) playing.push_back(i);
  }
  if (playing.size() == 1) {
    hands[playing[0]] = TrackHand::kSplit;
    return hands;
  }
  if (playing.size() > 2) {
    std::stable_sort(playing.begin(), playing.end(), [&](std::size_t a, std::size_t b) {
      return tracks[a].notes > tracks[b].notes;
    });
    playing.resize(2);
    std::sort(playing.begin(), playing.end());
  }
  if (playing.size() == 2) {
    const bool firstHigher = tracks[playing[0]].averageKey >= tracks[playing[1]].averageKey;
    hands[playing[0]] = firstHigher ? TrackHand::kRight : TrackHand::kLeft;
    hands[playing[1]] = firstHigher ? TrackHand::kLeft : TrackHand::kRight;
  }
  return hands;
}

}  // namespace quellwyn::songs
