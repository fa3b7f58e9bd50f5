// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// The character scrambler the recording file is written with. Each character is shifted by an
// amount that depends on the key and on its place in a cycle of six positions, so the file does
// not show the performance text in plain sight. It is not encryption.
namespace quellwyn::recording {

// The key both the writer and the reader of the recording file pass.
inline constexpr QStringView kRecordingKey = u"7";

// Character codes the scrambler may produce: one Latin-1 byte of the file, so every scrambled
// text can be written byte for byte and read back unchanged. A character whose shifted code
// falls outside is left out; the position cycle goes on as if it were there.
inline constexpr int kLowestCode = 0;
inline constexpr int kHighestCode = 255;

// The key number K: the sum of the key's character codes, times 3/4, divided by 2, rounded down.
int ScrambleKeyNumber(QStringView key);

// Each character x at cycle position p (1, 2, 3, 4, 5, 0, 1, ... from the first) becomes
// x + s(p) * (K - d(p)) + p.
QString ScrambleText(QStringView text, QStringView key);

// The inverse: x - s(p) * (K - d(p)) - p. UnscrambleText(ScrambleText(t, k), k) == t whenever no
// character of ScrambleText(t, k) was left out, which holds for every performance text.
QString UnscrambleText(QStringView text, QStringView key);

}  // namespace quellwyn::recording
