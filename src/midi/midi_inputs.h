// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quellwyn::midi {

// A MIDI source the piano can listen to: a keyboard, or a program that sends MIDI.
struct MidiInputPort {
  enum class Api { kAlsa, kJack };
  std::string id;    // unique among the ports listed at one time
  std::string name;  // shown in the device menu
  Api api = Api::kAlsa;
  bool hardware = false;  // a device plugged into the computer, not a program

  friend bool operator==(const MidiInputPort&, const MidiInputPort&) = default;
};

// Gets the bytes of the messages of one source, on the source's own thread. That thread may be
// a realtime one (JACK's): the receiver must neither block nor allocate.
using MidiBytesReceiver = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

// The system's MIDI inputs, as the piano needs them.
class MidiInputs {
 public:
  virtual ~MidiInputs() = default;
  virtual std::vector<MidiInputPort> List() = 0;
  // Starts listening to a listed port. False when it cannot be opened (or is gone). An input
  // whose ports open in the background answers true once it has taken the port on.
  virtual bool Connect(const MidiInputPort& port, MidiBytesReceiver receiver) = 0;
  // Stops listening; once it returns, the port's receiver is never called again.
  virtual void Disconnect(const std::string& id) = 0;
};

}  // namespace quellwyn::midi
