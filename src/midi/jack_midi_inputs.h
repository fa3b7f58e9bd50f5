#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_inputs.h"

typedef struct _jack_client jack_client_t;

namespace quellwyn::midi {

// The MIDI outputs of a running JACK server (jackd, or PipeWire's JACK), each listened to by a
// client of ours with one input port.
//
// libjack frees every client still open in the process when a client is opened after the server
// went away, so no client is opened then until all of the old server's clients are closed:
// the listeners on the next List(), the watcher's own client on its next look.
class JackMidiInputs final : public MidiInputs {
 public:
  // Looks for a server every `lookEvery`, off the calling thread.
  explicit JackMidiInputs(std::chrono::milliseconds lookEvery = std::chrono::seconds(2));
  ~JackMidiInputs() override;
  JackMidiInputs(const JackMidiInputs&) = delete;
  JackMidiInputs& operator=(const JackMidiInputs&) = delete;

  // Ids are "jack:" and the port's full name.
  std::vector<MidiInputPort> List() override;
  bool Connect(const MidiInputPort& port, MidiBytesReceiver receiver) override;
  void Disconnect(const std::string& id) override;

 private:
  struct Listener;

  // Asking libjack whether a server runs takes milliseconds of sleeps when none does: that
  // happens here, off the interface thread.
  void Watch(std::stop_token stop, std::chrono::milliseconds lookEvery);
  void Close(Listener& listener);
  static void OnShutdown(void* self);

  std::mutex mutex_;
  std::condition_variable_any looked_;
  bool firstLookDone_ = false;
  jack_client_t* watcher_ = nullptr;  // lists the ports and tells which are hardware
  int openListeners_ = 0;
  std::atomic<bool> serverGone_{false};  // set on libjack's thread when any client of ours hears it
  std::map<std::string, std::unique_ptr<Listener>> listeners_;  // the caller's thread only
  std::jthread watch_;  // last: it ends before the members it uses
};

}  // namespace quellwyn::midi
