// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace quellwyn::midi {

// The 128 General MIDI programs, in the order of the instrument list.
inline constexpr int kInstrumentCount = 128;

// The instrument list's text for program 0..127; empty for any other number.
QString InstrumentName(int program);

// All 128 texts; the list index of a text is its program number.
QStringList InstrumentNames();

}  // namespace quellwyn::midi
