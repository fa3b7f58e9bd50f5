// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/piano_keys.h"
#include "midi/midi_inputs.h"

namespace quellwyn::midi {

// What the piano does with a MIDI keyboard's playing; called on the interface thread only.
class MidiKeyboardHandler {
 public:
  virtual ~MidiKeyboardHandler() = default;
  virtual void MidiNoteOn(int key, int velocity) = 0;
  virtual void MidiNoteOff(int key) = 0;
  virtual void MidiSustain(int value) = 0;
};

// Listens to MIDI keyboards: connects to every hardware input present at start and to one
// plugged in later, drops one that is unplugged, and hands what they play to the interface
// thread. Each key goes off once no connected source holds it any more, and the pedal goes up
// once none holds it down; a source that goes away (unplugged, turned off in the menu, or
// overrun) lets go of every key and pedal it held.
class MidiKeyboard final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  struct Port {
    MidiInputPort port;
    bool connected = false;
  };

  MidiKeyboard(MidiInputs& inputs, MidiKeyboardHandler& handler, QObject* parent = nullptr);
  // Stops listening without calling the handler: the piano is going away.
  ~MidiKeyboard() override;

  // Connects to the hardware present now and looks for changes every kPollInterval.
  void Start();
  // Stops listening, letting go of every held key.
  void Stop();
  // Reads the port list again: connects new hardware, drops sources that are gone.
  void Poll();

  // The ports of the last look, in the order the system lists them.
  const std::vector<Port>& ports() const { return ports_; }
  // The user's choice in the menu. A port turned off stays off until it is plugged in again.
  void SetConnected(const std::string& id, bool connected);

 signals:
  // The port list or a connection changed: the menu needs building again.
  void portsChanged();

 private:
  struct Connection;

  void Connect(const MidiInputPort& port);
  // Stops listening and lets go of what the source held; `why` goes into the log, if given.
  void Drop(std::vector<std::unique_ptr<Connection>>::iterator connection, const char* why);
  void Drain();
  void ReleaseKeys(Connection& connection);
  // The keys and the pedal: the keyboard went away, or what it sent was lost.
  void Release(Connection& connection);
  void NoteOn(Connection& connection, int key, int velocity);
  void NoteOff(Connection& connection, int key);
  void SetPedal(Connection& connection, int value);
  bool IsConnected(const std::string& id) const;
  void UpdatePorts(std::vector<MidiInputPort> listed);

  MidiInputs& inputs_;
  MidiKeyboardHandler& handler_;
  int wakeFd_ = -1;  // an eventfd the input threads bump after queueing events
  QSocketNotifier* wake_ = nullptr;
  QTimer poll_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Port> ports_;
  std::set<std::string> known_;                 // ids listed at the last look
  std::set<std::string> declined_;              // ids the user turned off
  std::set<std::string> refused_;               // ids whose last connection failed
  std::array<int, base::kKeyCount> holders_{};  // for each key, the sources holding it
  int pedal_ = 0;                               // the pedal value the handler was last given
};

}  // namespace quellwyn::midi
