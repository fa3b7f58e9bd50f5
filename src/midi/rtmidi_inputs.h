#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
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
  // Keeps a client of ours open on a JACK server while one runs, looking for one every 2 s.
  // Asking a JACK library whether a server runs takes milliseconds of sleeps when none does:
  // that happens here, off the interface thread.
  void WatchJack(std::stop_token stop);
  bool JackAnswers();

  std::unique_ptr<RtMidiIn> alsa_;  // lists the sequencer's ports
  std::mutex jackMutex_;
  std::condition_variable_any jackLooked_;
  bool jackFirstLookDone_ = false;
  jack_client_t* jack_ = nullptr;  // lists JACK's ports and tells which are hardware
  std::atomic<bool> jackShutDown_{false};
  std::map<std::string, std::unique_ptr<Listener>> listeners_;
  std::jthread jackWatcher_;  // last: it ends before the members it uses
};

}  // namespace quellwyn::midi
