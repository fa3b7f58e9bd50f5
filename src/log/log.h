// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::log {

// Writes "topic: text" as one line on standard error, at once and whole, so the lines of
// several threads never mix: users and the end-to-end tests read these lines ("audio: ...",
// "midi in: ..."). Not for the audio thread: it formats and writes.
void Line(const char* topic, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quellwyn::log
