// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>

namespace quellwyn::artwork {

inline constexpr int kVerdictDecorationSize = 32;

// The two small pictures either side of the verdict: beamed notes on a round badge, the right
// one (index 1) the mirror image of the left one (index 0).
QImage VerdictDecorationImage(int index, qreal dpr = 1.0);
QPixmap VerdictDecoration(int index, qreal dpr = 1.0);

}  // namespace quellwyn::artwork
