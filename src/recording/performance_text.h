// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The performance text: records "count-note-" closed by "END", e.g. 7-39-25-41-12-43-END.
// The recorder builds it, the recording file stores it scrambled, the player reads it back.
namespace quellwyn::recording {

inline constexpr QStringView kEndMarker = u"END";

// The numeric value of a count entry of a saved take, read as the old runtime's Val did:
// blanks, an optional sign, then the leading run of decimal digits; 0 when there are no digits
// (so an empty field counts as 0). Very long digit runs saturate instead of overflowing.
qint64 TextValue(QStringView text);

// The record the recorder appends for the note `noteText` played `elapsedMs` after the previous
// one: count, "-", note, "-". Two notes within one millisecond still get count 1, so a count is
// never 0 and the player, whose counter is at least 1, always reaches it.
QString NoteRecord(qint64 elapsedMs, QStringView noteText);

// The performance text split for playback at every "-", empty pieces kept: entries 0, 2, 4, ...
// are counts, 1, 3, 5, ... notes.
QStringList SplitPerformance(const QString& text);

}  // namespace quellwyn::recording
