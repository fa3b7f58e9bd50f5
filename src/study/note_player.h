// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quellwyn::study {

// The main window's two note operations, as the verdict window needs them. Indexes are note
// indexes 0..87; -1 means no note and is ignored by the implementation.
class NotePlayer {
 public:
  virtual ~NotePlayer() = default;
  virtual void StartNote(int index) = 0;
  virtual void StopNote(int index) = 0;
};

}  // namespace quellwyn::study
