// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a MIDI source might send them, whole or broken, through the parser the MIDI keyboard
// uses. Every event must name one of the 88 keys with a velocity a note-on can have, and any
// input, however it ends (inside a system exclusive message, halfway through a note), must leave
// the parser taking the next whole message as it is.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "midi/midi_input_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quellwyn::midi::MidiInputEvent;
  quellwyn::midi::MidiInputParser parser;
  parser.Feed(data, size, [](const MidiInputEvent& event) {
    FUZZ_CHECK(event.key <= 87);
    FUZZ_CHECK(event.value <= 127);
    if (event.kind == MidiInputEvent::Kind::kNoteOn) FUZZ_CHECK(event.value >= 1);
  });
  const std::uint8_t middleC[] = {0x90, 60, 100};
  int events = 0;
  parser.Feed(middleC, sizeof middleC, [&](const MidiInputEvent& event) {
    ++events;
    FUZZ_CHECK(event.kind == MidiInputEvent::Kind::kNoteOn && event.key == 39 && event.value == 100);
  });
  FUZZ_CHECK(events == 1);
  return 0;
}
