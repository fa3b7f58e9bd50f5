// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::practice {

// Where a key of the 88 lies across a width: 52 white keys side by side, each black key over the
// line between its two white neighbours, narrower.
struct KeyColumn {
  double left = 0;
  double width = 0;
  bool black = false;
};

inline constexpr int kWhiteKeyCount = 52;
inline constexpr double kBlackKeyShare = 0.6;  // of a white key's width

KeyColumn KeyColumnOf(int key, double width);

}  // namespace quellwyn::practice
