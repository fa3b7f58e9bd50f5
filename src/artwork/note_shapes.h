// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPainterPath>

namespace quellwyn::artwork {

// Free-standing notes for decoration (idle picture, icons, pointers); sizes in staff spaces of
// `space` pixels, the head centred on `head`. As in engraving, an up-stem rises from the right
// of the head and a down-stem falls from its left, with the flag always to the right.
enum class StemDirection { kUp, kDown };

QPainterPath QuarterNote(QPointF head, qreal space, StemDirection stem = StemDirection::kUp);
// One flag at `tip`, the end of a stem's centre line: hanging from an up-stem, climbing from a
// down-stem.
QPainterPath FlagAt(QPointF tip, qreal space, StemDirection stem);
QPainterPath EighthNote(QPointF head, qreal space, StemDirection stem = StemDirection::kUp);
// Two eighth notes joined by a beam; the second head sits `gap` spaces to the right and `rise`
// spaces higher.
QPainterPath BeamedPair(QPointF firstHead, qreal space, qreal gap, qreal rise,
                        StemDirection stem = StemDirection::kUp);

}  // namespace quellwyn::artwork
