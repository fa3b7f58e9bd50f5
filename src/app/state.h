// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "keyboard/key_colors.h"
#include "midi/midi_out.h"

namespace quellwyn::app {

using keyboard::VbColor;

// Every variable of the main window that outlives one event. At creation every number is 0,
// every string empty and every flag false; the window's load then gives the load values.
struct PianoState {
  // Files
  QString DataFolder;  // folder of "Dsty.X", "Dsgt.X" and the recording

  // Window and MIDI output
  std::int16_t FormActive = 0;  // 1 from the first activation on; the lists act only then
  std::int32_t ChimeStep = 0;   // tick counter of the power-on chime
  std::int32_t MidiDeviceId = 0;
  midi::MidiHandle MidiOutHandle = 0;
  std::uint32_t MidiResult = 0;
  std::int16_t MidiChannel = 0;
  std::int16_t NoteVelocity = 0;
  std::int16_t NoteBase = 0;

  // Playing, recording and playback
  std::int16_t LastKeyCode = 0;  // key code of the last key that played a note
  int MouseNote = 0;             // note last sounded by dragging over the keys
  std::int32_t PlayKey = 0;
  VbColor PlayKeyColor = 0;

  // Staff-notation study
  QStringList StudyQuestions;
  QString StudyListText;
  int StudyCounter = 0;
  int StudyMode = 0;
  VbColor StudyKeyColor = 0;
  QString StudyVerdict;  // "正 确" or "错 误", shared with the verdict window
};

}  // namespace quellwyn::app
