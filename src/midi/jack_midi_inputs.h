// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_inputs.h"

namespace quellwyn::midi {

// The MIDI outputs of a running JACK server (jackd, or PipeWire's JACK), each listened to by a
// client of ours with one input port.
//
// Every call into libjack happens on a thread of ours, never on the caller's: opening and
// closing a client waits for the server's reply, and a server that stops answering (stopped,
// hung) would hold the window forever. The caller's calls only read what that thread last saw
// and hand it work. libjack frees every client still open in the process when a client is opened
// after the server went away, so that thread closes all of the old server's clients before it
// opens another; they are opened and closed through audio/jack_clients.h, which holds back the
// program's other clients (the sound stream's) until they are closed.
class JackMidiInputs final : public MidiInputs {
 public:
  // How long the destructor waits for the server to let our clients go.
  static constexpr std::chrono::milliseconds kCloseLimit{1000};
  // How long the first List() waits for the first look at the server, so that a keyboard on a
  // server that runs at start is found at start.
  static constexpr std::chrono::milliseconds kFirstLookLimit{500};

  // Looks for a server and its ports every `lookEvery`.
  explicit JackMidiInputs(std::chrono::milliseconds lookEvery = std::chrono::seconds(2));
  // Gives up after kCloseLimit, leaving a thread stuck in a frozen server to itself.
  ~JackMidiInputs() override;
  JackMidiInputs(const JackMidiInputs&) = delete;
  JackMidiInputs& operator=(const JackMidiInputs&) = delete;

  // Ids are "jack:" and the port's full name. The ports of the last look.
  std::vector<MidiInputPort> List() override;
  // True when the port was there at the last look: its client opens in the background.
  bool Connect(const MidiInputPort& port, MidiBytesReceiver receiver) override;
  void Disconnect(const std::string& id) override;

 private:
  struct Listener;
  struct Shared;

  static void Work(std::shared_ptr<Shared> shared, std::chrono::milliseconds lookEvery);

  // Shared with the thread that talks to libjack, which keeps it alive if it outlives us.
  std::shared_ptr<Shared> shared_;
  std::map<std::string, std::shared_ptr<Listener>> listeners_;  // the caller's thread only
  bool firstListDone_ = false;
  std::thread worker_;
};

}  // namespace quellwyn::midi
