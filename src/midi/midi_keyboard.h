// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/piano_keys.h"
#include "base/spsc_queue.h"
#include "midi/midi_input_parser.h"
#include "midi/midi_inputs.h"

namespace quellwyn::midi {

// Where a keyboard's playing sounds. Called on the input's own thread (a realtime one, for
// JACK), so that a note never waits for the window; and on the interface thread when a source
// goes away. Calls never overlap, but each must be quick and must not wait for the window.
class MidiSound {
 public:
  virtual ~MidiSound() = default;
  // False when the note could not sound now (no output is open): the window sounds it instead.
  virtual bool NoteOn(int key, int velocity) = 0;
  virtual void NoteOff(int key) = 0;
  virtual void Sustain(int value) = 0;
};

// What the window does with a keyboard's playing once it has sounded; called on the interface
// thread only.
class MidiKeyboardHandler {
 public:
  virtual ~MidiKeyboardHandler() = default;
  // `playedNs` is when the input received it (monotonic clock); `sounded`: the output has it.
  virtual void MidiNoteOn(int key, int velocity, std::int64_t playedNs, bool sounded) = 0;
  virtual void MidiNoteOff(int key) = 0;
};

// Listens to MIDI keyboards: connects to every hardware input present at start and to one
// plugged in later, and drops one that is unplugged. What they play sounds at once on the
// input's thread, and the interface thread hears of it afterwards to light keys and judge.
// Each key goes off once no connected source holds it any more, and the pedal goes up once none
// holds it down; a source that goes away (unplugged or turned off in the menu) lets go of every
// key and pedal it held.
class MidiKeyboard final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  struct Port {
    MidiInputPort port;
    bool connected = false;
  };

  // `receivedNs` reads the clock a message's time is taken from on the input's thread: the one
  // the window's other inputs are timed by, so that a note is judged alike from any of them.
  MidiKeyboard(MidiInputs& inputs, MidiSound& sound, MidiKeyboardHandler& handler,
               std::function<std::int64_t()> receivedNs, QObject* parent = nullptr);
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
  // A key that went down or up, on its way to the interface thread.
  struct KeyChange {
    std::int64_t playedNs = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;  // 0: the key went up
    bool sounded = false;
  };
  using Changes = std::vector<KeyChange>;

  void Connect(const MidiInputPort& port);
  // Stops listening and lets go of what the source held; `why` goes into the log, if given.
  void Drop(std::vector<std::unique_ptr<Connection>>::iterator connection, const char* why);
  // The interface thread's side: the window hears of the keys that went down and up.
  void Drain();
  void Tell(const KeyChange& change);
  // The sound side, under soundMutex_: each plays what a source asks and says what changed.
  template <typename Emit>
  void Play(Connection& connection, const MidiInputEvent& event, std::int64_t playedNs,
            Emit&& tell);
  template <typename Emit>
  void PressKey(Connection& connection, int key, int velocity, std::int64_t playedNs, Emit&& tell);
  template <typename Emit>
  void LiftKey(Connection& connection, int key, Emit&& tell);
  template <typename Emit>
  void LiftKeys(Connection& connection, Emit&& tell);
  void SetPedal(Connection& connection, int value);
  // The keys and the pedal of a source that went away, let go from the interface thread.
  void Release(Connection& connection);
  bool IsConnected(const std::string& id) const;
  void UpdatePorts(std::vector<MidiInputPort> listed);

  MidiInputs& inputs_;
  std::function<std::int64_t()> receivedNs_;
  MidiSound& sound_;
  MidiKeyboardHandler& handler_;
  int wakeFd_ = -1;  // an eventfd the input threads bump after queueing changes
  QSocketNotifier* wake_ = nullptr;
  QTimer poll_;
  // Changed on the interface thread only, under soundMutex_: the input threads read the list.
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Port> ports_;
  std::set<std::string> known_;     // ids listed at the last look
  std::set<std::string> declined_;  // ids the user turned off
  std::set<std::string> refused_;   // ids whose last connection failed

  // The sound side: taken by whichever thread plays, for as long as one message takes.
  std::mutex soundMutex_;
  std::array<int, base::kKeyCount> holders_{};  // for each key, the sources holding it
  int pedal_ = 0;                               // the pedal value the output was last given
  // Pushed under soundMutex_, so any input thread may; read on the interface thread.
  base::SpscQueue<KeyChange, 1024> changes_;
  std::atomic<bool> overrun_{false};

  // The interface thread's side: the keys it was told are down.
  std::bitset<base::kKeyCount> toldDown_;
};

}  // namespace quellwyn::midi
