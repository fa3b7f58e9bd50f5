// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>
#include <QXmlStreamReader>
#include <optional>
#include <string>

#include "songs/piece.h"

// The MusicXML reader's small conversions: the values a file writes as text, and the messages
// that quote them.
namespace quellwyn::songs::musicxml {

// Qt's text as the piece keeps text: UTF-8.
std::string Utf8(QStringView text);

// The first `most` characters of a text, never half of a surrogate pair.
QStringView Cut(QStringView text, qsizetype most);

// A value of the file inside a message: trimmed, and cut short so a damaged file cannot fill
// the learner's screen.
std::string Quoted(QStringView text);

// A whole number between lowest and highest, spaces around it allowed; none otherwise.
std::optional<int> IntOf(QStringView text, int lowest, int highest);

// A finite decimal number, as durations and tempos are written; none otherwise.
std::optional<double> NumberOf(QStringView text);

// The number a metronome mark begins with: "c. 96" and "96-100" read as 96.
std::optional<double> LeadingNumberOf(QStringView text);

// The velocity of a written dynamic; 0 for an accent (sf, fz) or a name we do not know.
int VelocityOfDynamic(QStringView name);
// Whether a dynamics element's child is a mark to show: a level (p, mf) or an accent (sfz, fp).
bool IsDynamicName(QStringView name);

// MusicXML gives playback dynamics as a percentage of forte, which is velocity 90.
int VelocityOfPercent(double percent);

// A beat unit's length in quarters; 0 if unknown.
double QuartersOfNoteType(QStringView type);

// Semitones above C of a step 'C'..'B'; -1 for any other letter.
int SemitoneOfStep(char step);

// A spelt pitch as the learner reads it: "C♯4", "B♭♭3".
std::string PitchName(const Spelling& spelling);

// Where and why the XML reader stopped: Qt's words for the usual faults of a hand-written file
// in the learner's; any other keeps Qt's own after a plain Chinese one.
std::string XmlFault(const QXmlStreamReader& xml);

}  // namespace quellwyn::songs::musicxml
