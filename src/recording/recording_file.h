// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The recording file "Music.Dat": one line holding the scrambled performance text, then CR LF,
// one Latin-1 byte per character. Each save replaces the previous recording.
namespace quellwyn::recording {

inline constexpr QStringView kRecordingFileName = u"Music.Dat";

// The file's path inside the data folder (trailing separators of the folder are ignored).
QString RecordingFilePath(const QString& dataFolder);

struct SaveResult {
  bool ok = false;
  QString error;  // why the save failed, readable by a person; empty on success
};

// Scrambles `performanceText` with kRecordingKey and writes it as the whole file, creating the
// folder when it is missing. The new file is written beside the old one, flushed to disk and
// renamed over it, so a failed save (read-only or full folder, crash) leaves the previous
// recording as it was.
SaveResult SaveRecording(const QString& filePath, QStringView performanceText);

// A take is about seven bytes a note: ten notes a second for sixteen hours stay below this, and
// the recorder ends a take after thirty seconds without a note. A larger file is not a take, and
// reading it whole would stall the window and take hundreds of megabytes.
inline constexpr qint64 kMaxRecordingBytes = 4 * 1024 * 1024;

// Every byte of the file as text, still scrambled (pass it to UnscrambleText with
// kRecordingKey); nothing when the file is missing, is not a regular file, is larger than
// kMaxRecordingBytes or cannot be read.
std::optional<QString> LoadRecording(const QString& filePath);

// The saved take's performance text, unscrambled: LoadRecording, then UnscrambleText with
// kRecordingKey. Nothing when LoadRecording gives nothing.
std::optional<QString> LoadTake(const QString& filePath);

}  // namespace quellwyn::recording
