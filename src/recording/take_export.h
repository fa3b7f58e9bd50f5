// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "base/piano_keys.h"

// The saved take as notes with a start and a length, and written out as a Standard MIDI File,
// so that it can be kept or opened elsewhere. The notes are those the player plays.
namespace quellwyn::recording {

struct TakeNote {
  qint64 startMs = 0;   // since the take began
  qint64 lengthMs = 0;  // until the next note starts (the player stops it then)
  int note = 0;         // key index 0..87
};

// The player never stops the last note: it rings out. A file needs an end for it, so it gets
// this much.
inline constexpr qint64 kLastNoteTailMs = 2000;
// The recorder ends a take after thirty seconds without a note; a count longer than an hour
// is no take the piano wrote, and exporting it would write hours of silence.
inline constexpr qint64 kLongestGapMs = 60 * 60 * 1000;
// The key index plus this is the MIDI note, as the piano sends it.
using base::kLowestMidiNote;
// The computer keyboard and the mouse play every note this hard.
inline constexpr int kExportVelocity = 127;

struct TakeNotes {
  enum class Fault {
    kNone,
    kNoNote,      // the take ends (or is damaged) before its first note
    kGapTooLong,  // a count longer than kLongestGapMs
  };
  std::vector<TakeNote> notes;
  Fault fault = Fault::kNone;
};

// The notes of a performance text ("count-note-...-END") as the player sounds them: each when
// PlayStepAt makes it due, up to where PlayStepAt ends the take. A count that is 0 or not a
// number is never reached, so the take ends before it there too.
TakeNotes NotesOfTake(const QString& performanceText);

// A Standard MIDI File of type 0 with one millisecond per tick (1000 ticks per quarter at
// 60 beats a minute): program `program` (0..127) on channel 0, then every note.
QByteArray MidiFileBytes(const std::vector<TakeNote>& notes, int program);

// Writes `path` whole or not at all: `fill` writes into `fd`, a temporary file beside
// `path`, which replaces `path` only once it is complete and on disk. Returns an empty string,
// or why nothing was written (one line, naming the file or folder).
QString WriteFileWhole(const QString& path, const std::function<QString(int fd)>& fill);

// MidiFileBytes written with WriteFileWhole.
QString WriteMidiFile(const QString& path, const std::vector<TakeNote>& notes, int program);

}  // namespace quellwyn::recording
