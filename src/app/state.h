// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "keyboard/key_colors.h"
#include "midi/midi_out.h"

namespace quellwyn::app {

// The main window's variables that outlive one event. At creation every number is 0, every
// colour black, every string empty and every flag false; the window's load then gives the load
// values.
struct PianoState {
  QString dataFolder;  // folder of "Dsty.X", "Dsgt.X" and the recording

  // Window and MIDI output
  bool active = false;  // from the first activation on; the lists act only then
  int chimeStep = 0;    // tick of the power-on chime
  int outputId = 0;     // the device chosen in the menu; -1 is the mapper
  midi::MidiHandle output = 0;
  std::uint32_t outputResult = 0;
  int channel = 0;
  int velocity = 0;
  int noteBase = 0;

  // Playing and playback
  int lastKeyCode = 0;  // key code of the last key that played a note
  int mouseNote = 0;    // note last sounded by dragging over the keys
  int playerKey = 0;    // the key the player lit last, and the colour it had before
  QRgb colorUnderPlayerKey = keyboard::kBlackKey;
};

}  // namespace quellwyn::app
