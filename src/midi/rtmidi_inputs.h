#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_inputs.h"

class RtMidiIn;
typedef struct _jack_client jack_client_t;

namespace quellwyn::midi {

// The MIDI inputs of the ALSA sequencer (when /dev/snd/seq exists) and of a running JACK server
// (jackd, or PipeWire's JACK), listened to through RtMidi.
class RtMidiInputs final : public MidiInputs {
 public:
  RtMidiInputs();
  ~RtMidiInputs() override;
  RtMidiInputs(const RtMidiInputs&) = delete;
  RtMidiInputs& operator=(const RtMidiInputs&) = delete;

  std::vector<MidiInputPort> List() override;
  bool Connect(const MidiInputPort& port, MidiBytesReceiver receiver) override;
  void Disconnect(const std::string& id) override;

 private:
  struct Listener;

  std::vector<MidiInputPort> ListAlsa();
  std::vector<MidiInputPort> ListJack();
  // True while a JACK server answers; keeps a client of ours open on it meanwhile.
  bool JackRunning();

  std::unique_ptr<RtMidiIn> alsa_;  // lists the sequencer's ports
  jack_client_t* jack_ = nullptr;   // lists JACK's ports and tells which are hardware
  std::atomic<bool> jackShutDown_{false};
  std::map<std::string, std::unique_ptr<Listener>> listeners_;
};

}  // namespace quellwyn::midi
