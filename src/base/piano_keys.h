// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quellwyn::base {

// The piano's 88 keys, numbered 0 (A0) to 87 (C8) everywhere in the program; MIDI numbers the
// same keys 21 to 108.
inline constexpr int kKeyCount = 88;
inline constexpr int kLowestMidiNote = 21;

constexpr bool IsKey(int key) {
  return key >= 0 && key < kKeyCount;
}

constexpr int MidiNoteOfKey(int key) {
  return key + kLowestMidiNote;
}

constexpr int KeyOfMidiNote(int note) {
  return note - kLowestMidiNote;
}

// Whether a key is black: C♯, D♯, F♯, G♯ or A♯.
constexpr bool IsBlackKey(int key) {
  switch (MidiNoteOfKey(key) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

// Whether a key is a C, where each octave of scientific pitch begins.
constexpr bool IsC(int key) {
  return MidiNoteOfKey(key) % 12 == 0;
}

// The key's name in scientific pitch, black keys as sharps: "A0", "C♯4", "C8" (UTF-8).
inline std::string NoteName(int key) {
  static constexpr const char* kNames[12] = {"C",  "C♯", "D",  "D♯", "E",  "F",
                                             "F♯", "G",  "G♯", "A",  "A♯", "B"};
  const int note = MidiNoteOfKey(key);
  return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

}  // namespace quellwyn::base
