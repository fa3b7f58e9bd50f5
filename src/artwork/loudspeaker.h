// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <array>

namespace quellwyn::artwork {

inline constexpr QSize kLoudspeakerSize(209, 193);

// Panel colours behind the left and right loudspeaker.
inline QColor LeftSpeakerPanel() {
  return QColor(168, 119, 227);
}
inline QColor RightSpeakerPanel() {
  return QColor(164, 112, 226);
}

// A loudspeaker seen from the front (chrome ring, rubber surround, cone and dust cap) on a
// ground of the panel colour, so the picture melts into its rounded panel.
QImage LoudspeakerImage(const QColor& panel, qreal dpr = 1.0);
// The left and the right loudspeaker for the window, each on its own panel colour. Safe on any
// thread: the window has them drawn beside its controls.
std::array<QImage, 2> LoudspeakerImages(const QColor& leftPanel, const QColor& rightPanel,
                                        qreal dpr = 1.0);

}  // namespace quellwyn::artwork
