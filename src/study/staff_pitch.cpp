// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/staff_pitch.h"

#include "base/piano_keys.h"
#include "keyboard/key_colors.h"

namespace quellwyn::study {

namespace {

// Letter (C=0 .. B=6) of each pitch class, black keys taking the letter below.
constexpr int kLetterOfPitchClass[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

// Diatonic number (octave * 7 + letter) of the bottom line: G2 on the bass staff, E4 on the
// treble staff.
constexpr int kBassBottomLine = 2 * 7 + 4;
constexpr int kTrebleBottomLine = 4 * 7 + 2;

}  // namespace

StaffNote StaffNoteOf(Clef clef, int index) {
  const int midi = base::MidiNoteOfKey(index);
  const int pitchClass = midi % 12;
  const int octave = midi / 12 - 1;
  const int diatonic = octave * 7 + kLetterOfPitchClass[pitchClass];
  const int bottom = clef == Clef::kBass ? kBassBottomLine : kTrebleBottomLine;
  StaffNote note;
  note.step = diatonic - bottom;
  note.sharp = keyboard::IsBlackKey(index);
  return note;
}

}  // namespace quellwyn::study
