// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTest>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_inputs.h"

namespace quellwyn::testing {

// MIDI inputs whose ports the test lists, and whose bytes it sends from a thread of their own,
// as RtMidi does.
class FakeMidiInputs final : public midi::MidiInputs {
 public:
  std::vector<midi::MidiInputPort> ports;
  std::set<std::string> refused;  // ids whose Connect fails
  std::map<std::string, midi::MidiBytesReceiver> connected;
  int connects = 0;

  static midi::MidiInputPort Hardware(
      const std::string& name, midi::MidiInputPort::Api api = midi::MidiInputPort::Api::kAlsa) {
    return {name, name, api, true};
  }
  static midi::MidiInputPort Program(
      const std::string& name, midi::MidiInputPort::Api api = midi::MidiInputPort::Api::kAlsa) {
    return {name, name, api, false};
  }

  std::vector<midi::MidiInputPort> List() override { return ports; }
  bool Connect(const midi::MidiInputPort& port, midi::MidiBytesReceiver receiver) override {
    ++connects;
    if (refused.contains(port.id)) return false;
    connected[port.id] = std::move(receiver);
    return true;
  }
  void Disconnect(const std::string& id) override { connected.erase(id); }

  bool isConnected(const std::string& id) const { return connected.contains(id); }

  // Sends bytes on a thread of their own, then lets the interface thread's loop run until the
  // events are handled (`done`) or two seconds pass.
  template <typename Done>
  bool send(const std::string& id, std::vector<std::uint8_t> bytes, Done done) {
    receive(id, std::move(bytes));
    return QTest::qWaitFor(done, 2000);
  }
  // Only the input's side of a send: the window hears of the bytes once its loop next runs.
  void receive(const std::string& id, std::vector<std::uint8_t> bytes) {
    const midi::MidiBytesReceiver& receiver = connected.at(id);
    std::thread([&] { receiver(bytes.data(), bytes.size()); }).join();
  }
  void remove(const std::string& id) {
    std::erase_if(ports, [&id](const midi::MidiInputPort& p) { return p.id == id; });
  }
};

}  // namespace quellwyn::testing
