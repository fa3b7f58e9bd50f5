// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quellwyn::practice {

// The practice window's message box and file dialog, behind an interface so that its handlers
// run in tests without a display; the program answers it with its own dialogs.
class PracticeDialogs {
 public:
  virtual ~PracticeDialogs() = default;
  // One OK button; returns when the user has closed it.
  virtual void message(const QString& title, const QString& text) = 0;
  // The desktop's dialog for a file to read; `filter` as Qt writes it ("MIDI (*.mid);;…").
  // Empty when the user cancels.
  virtual QString openFileName(const QString& title, const QString& filter) = 0;
};

}  // namespace quellwyn::practice
