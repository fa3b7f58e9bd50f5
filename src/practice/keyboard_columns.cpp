// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/keyboard_columns.h"

#include <array>

#include "base/piano_keys.h"

namespace quellwyn::practice {
namespace {

// The number of white keys below each key, counted once.
constexpr std::array<int, base::kKeyCount> WhiteKeysBelow() {
  std::array<int, base::kKeyCount> below{};
  int whites = 0;
  for (int key = 0; key < base::kKeyCount; ++key) {
    below[static_cast<std::size_t>(key)] = whites;
    if (!base::IsBlackKey(key)) ++whites;
  }
  return below;
}

constexpr std::array<int, base::kKeyCount> kWhiteKeysBelow = WhiteKeysBelow();

}  // namespace

KeyColumn KeyColumnOf(int key, double width) {
  const double white = width / kWhiteKeyCount;
  if (!base::IsKey(key)) return {};
  const int below = kWhiteKeysBelow[static_cast<std::size_t>(key)];
  if (!base::IsBlackKey(key)) return {below * white, white, false};
  const double black = white * kBlackKeyShare;
  return {below * white - black / 2, black, true};
}

}  // namespace quellwyn::practice
