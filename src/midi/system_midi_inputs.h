// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/jack_midi_inputs.h"
#include "midi/midi_inputs.h"

class RtMidiIn;

namespace quellwyn::midi {

// The MIDI inputs of the ALSA sequencer (when /dev/snd/seq exists), listened to through RtMidi,
// and those of a running JACK server.
class SystemMidiInputs final : public MidiInputs {
 public:
  SystemMidiInputs();
  ~SystemMidiInputs() override;
  SystemMidiInputs(const SystemMidiInputs&) = delete;
  SystemMidiInputs& operator=(const SystemMidiInputs&) = delete;

  std::vector<MidiInputPort> List() override;
  bool Connect(const MidiInputPort& port, MidiBytesReceiver receiver) override;
  void Disconnect(const std::string& id) override;

 private:
  struct Listener;

  std::vector<MidiInputPort> ListAlsa();

  std::unique_ptr<RtMidiIn> alsa_;  // lists the sequencer's ports
  std::map<std::string, std::unique_ptr<Listener>> alsaListeners_;
  JackMidiInputs jack_;
};

}  // namespace quellwyn::midi
