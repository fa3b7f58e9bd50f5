// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_keyboard.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdio>

#include "base/piano_keys.h"
#include "base/spsc_queue.h"
#include "log/log.h"
#include "midi/midi_input_parser.h"

namespace quellwyn::midi {

// One source listened to. The parser and the queue's producer side belong to the source's
// thread, everything else to the interface thread.
struct MidiKeyboard::Connection {
  MidiInputPort port;
  MidiInputParser parser;
  // A player can hold ten keys and a pedal; a queue this long only fills if the interface
  // thread stands still for a good while, and then the source is released rather than stuck.
  base::SpscQueue<MidiInputEvent, 1024> events;
  std::atomic<bool> overrun{false};
  std::bitset<base::kKeyCount> held;
  int pedal = 0;  // the last value of its sustain pedal
};

MidiKeyboard::MidiKeyboard(MidiInputs& inputs, MidiKeyboardHandler& handler, QObject* parent)
    : QObject(parent), inputs_(inputs), handler_(handler) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ >= 0) {
    wake_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, [this] {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
      Drain();
    });
  }
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, &MidiKeyboard::Poll);
}

MidiKeyboard::~MidiKeyboard() {
  // The input threads must be gone before the queues and the eventfd they write to.
  for (const auto& connection : connections_) inputs_.Disconnect(connection->port.id);
  connections_.clear();
  delete wake_;
  if (wakeFd_ >= 0) close(wakeFd_);
}

void MidiKeyboard::Start() {
  // Without a way to wake the interface thread nothing could be heard in time.
  if (wakeFd_ < 0) return;
  Poll();
  poll_.start();
}

void MidiKeyboard::Stop() {
  poll_.stop();
  // The pedal goes up once, not down to the next keyboard's on the way.
  for (const auto& connection : connections_) connection->pedal = 0;
  while (!connections_.empty()) Drop(connections_.begin(), nullptr);
  UpdatePorts({});
}

void MidiKeyboard::Poll() {
  std::vector<MidiInputPort> listed = inputs_.List();
  auto listedNow = [&listed](const std::string& id) {
    return std::any_of(listed.begin(), listed.end(), [&id](const auto& p) { return p.id == id; });
  };
  // An unplugged keyboard is dropped without a message box, and connected again when it comes
  // back.
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (listedNow((*it)->port.id)) {
      ++it;
    } else {
      Drop(it, "gone");
      it = connections_.begin();
    }
  }
  std::erase_if(declined_, [&](const std::string& id) { return !listedNow(id); });
  std::erase_if(refused_, [&](const std::string& id) { return !listedNow(id); });

  // A keyboard on the ALSA sequencer shows up again among JACK's hardware when a bridge runs;
  // listening to both would play every note twice. When jackd's raw-MIDI backend holds the
  // device, though, the sequencer refuses it, and JACK's port is the way to hear it: so the
  // sequencer's ports are tried first.
  std::set<std::string> known;
  for (const auto api : {MidiInputPort::Api::kAlsa, MidiInputPort::Api::kJack}) {
    const bool alsaHeard = std::any_of(listed.begin(), listed.end(), [this](const auto& p) {
      return p.hardware && p.api == MidiInputPort::Api::kAlsa && !refused_.contains(p.id);
    });
    for (const MidiInputPort& port : listed) {
      if (port.api != api) continue;
      known.insert(port.id);
      const bool wanted = port.hardware && (api == MidiInputPort::Api::kAlsa || !alsaHeard);
      if (wanted && !known_.contains(port.id) && !declined_.contains(port.id) &&
          !IsConnected(port.id))
        Connect(port);
    }
  }
  known_ = std::move(known);
  UpdatePorts(std::move(listed));
}

void MidiKeyboard::SetConnected(const std::string& id, bool connected) {
  if (connected) {
    declined_.erase(id);
    if (IsConnected(id)) return;
    const auto it = std::find_if(ports_.begin(), ports_.end(),
                                 [&id](const Port& p) { return p.port.id == id; });
    if (it != ports_.end()) Connect(it->port);
  } else {
    declined_.insert(id);
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [&id](const auto& c) { return c->port.id == id; });
    if (it != connections_.end()) Drop(it, "off");
  }
  std::vector<MidiInputPort> listed;
  for (const Port& p : ports_) listed.push_back(p.port);
  UpdatePorts(std::move(listed));
}

void MidiKeyboard::Connect(const MidiInputPort& port) {
  auto connection = std::make_unique<Connection>();
  connection->port = port;
  Connection* c = connection.get();
  const int wakeFd = wakeFd_;
  auto receiver = [c, wakeFd](const std::uint8_t* bytes, std::size_t size) {
    bool queued = false;
    c->parser.Feed(bytes, size, [&](const MidiInputEvent& event) {
      if (!c->events.Push(event)) c->overrun.store(true, std::memory_order_relaxed);
      queued = true;
    });
    if (!queued) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(wakeFd, &one, sizeof one);
  };
  if (!inputs_.Connect(port, std::move(receiver))) {
    refused_.insert(port.id);
    return;
  }
  refused_.erase(port.id);
  log::Line("midi in", "%s", port.name.c_str());
  connections_.push_back(std::move(connection));
}

void MidiKeyboard::Drop(std::vector<std::unique_ptr<Connection>>::iterator connection,
                        const char* why) {
  Connection& c = **connection;
  inputs_.Disconnect(c.port.id);
  if (why) log::Line("midi in", "%s %s", c.port.name.c_str(), why);
  // What it sent and nobody has read yet goes too: every key it held is let go.
  MidiInputEvent unread;
  while (c.events.Pop(unread)) {
  }
  Release(c);
  connections_.erase(connection);
}

void MidiKeyboard::Drain() {
  for (const auto& connection : connections_) {
    Connection& c = *connection;
    MidiInputEvent event;
    while (c.events.Pop(event)) {
      switch (event.kind) {
        case MidiInputEvent::Kind::kNoteOn:
          NoteOn(c, event.key, event.value);
          break;
        case MidiInputEvent::Kind::kNoteOff:
          NoteOff(c, event.key);
          break;
        case MidiInputEvent::Kind::kSustain:
          SetPedal(c, event.value);
          break;
        case MidiInputEvent::Kind::kAllNotesOff:
          // Keys only: MIDI leaves the hold pedal alone here, and some keyboards send it each
          // time the last key goes up.
          ReleaseKeys(c);
          break;
        case MidiInputEvent::Kind::kResetControllers:
          // Of the controllers a keyboard sets, the piano passes on only the pedal. Resetting
          // the output's own would lift a pedal another keyboard still holds.
          SetPedal(c, 0);
          break;
      }
    }
    // A lost event might have been a note-off: better to stop its notes than to leave one on.
    if (c.overrun.exchange(false, std::memory_order_relaxed)) Release(c);
  }
}

void MidiKeyboard::NoteOn(Connection& c, int key, int velocity) {
  const auto k = static_cast<std::size_t>(key);
  if (!c.held.test(k)) {
    c.held.set(k);
    ++holders_[k];
  }
  // A key struck again sounds again, as on a piano.
  handler_.MidiNoteOn(key, velocity);
}

void MidiKeyboard::NoteOff(Connection& c, int key) {
  const auto k = static_cast<std::size_t>(key);
  if (!c.held.test(k)) return;  // pressed before we listened, or already let go
  c.held.reset(k);
  if (--holders_[k] == 0) handler_.MidiNoteOff(key);
}

void MidiKeyboard::ReleaseKeys(Connection& c) {
  for (int key = 0; key < static_cast<int>(c.held.size()); ++key) NoteOff(c, key);
}

void MidiKeyboard::Release(Connection& c) {
  ReleaseKeys(c);
  SetPedal(c, 0);
}

// The output has one pedal: it goes as deep as the deepest one held, and the output hears of it
// only when that changes, so one keyboard cannot lift what another still holds down.
void MidiKeyboard::SetPedal(Connection& c, int value) {
  c.pedal = value;
  int deepest = 0;
  for (const auto& connection : connections_) deepest = std::max(deepest, connection->pedal);
  if (deepest == pedal_) return;
  pedal_ = deepest;
  handler_.MidiSustain(deepest);
}

bool MidiKeyboard::IsConnected(const std::string& id) const {
  return std::any_of(connections_.begin(), connections_.end(),
                     [&id](const auto& c) { return c->port.id == id; });
}

void MidiKeyboard::UpdatePorts(std::vector<MidiInputPort> listed) {
  std::vector<Port> ports;
  for (MidiInputPort& port : listed) {
    const bool connected = IsConnected(port.id);
    ports.push_back({std::move(port), connected});
  }
  const bool changed =
      ports.size() != ports_.size() ||
      !std::equal(ports.begin(), ports.end(), ports_.begin(), [](const Port& a, const Port& b) {
        return a.port == b.port && a.connected == b.connected;
      });
  ports_ = std::move(ports);
  if (changed) emit portsChanged();
}

}  // namespace quellwyn::midi
