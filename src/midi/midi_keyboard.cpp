// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_keyboard.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdio>

#include "base/piano_keys.h"
#include "log/log.h"
#include "midi/midi_input_parser.h"

namespace quellwyn::midi {

// One source listened to. The parser belongs to the source's thread; `held` and `pedal` to the
// sound side, under soundMutex_.
struct MidiKeyboard::Connection {
  MidiInputPort port;
  MidiInputParser parser;
  std::bitset<base::kKeyCount> held;
  int pedal = 0;  // the last value of its sustain pedal
};

MidiKeyboard::MidiKeyboard(MidiInputs& inputs, MidiSound& sound, MidiKeyboardHandler& handler,
                           std::function<std::int64_t()> receivedNs, QObject* parent)
    : QObject(parent),
      inputs_(inputs),
      receivedNs_(std::move(receivedNs)),
      sound_(sound),
      handler_(handler) {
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
  // Without a way to wake the interface thread, the window would never hear of a note.
  if (wakeFd_ < 0) return;
  Poll();
  poll_.start();
}

void MidiKeyboard::Stop() {
  poll_.stop();
  // The pedal goes up once, not down to the next keyboard's on the way.
  {
    const std::lock_guard lock(soundMutex_);
    for (const auto& connection : connections_) connection->pedal = 0;
  }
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
  // Listed before it can play, so that its pedal counts from its first message.
  {
    const std::lock_guard lock(soundMutex_);
    connections_.push_back(std::move(connection));
  }
  auto receiver = [this, c](const std::uint8_t* bytes, std::size_t size) {
    const std::int64_t receivedNs = receivedNs_();
    bool queued = false;
    c->parser.Feed(bytes, size, [&](const MidiInputEvent& event) {
      const std::lock_guard lock(soundMutex_);
      Play(*c, event, receivedNs, [&](const KeyChange& change) {
        // A window that stands still this long only misses lights: the sound is already right.
        if (!changes_.Push(change)) overrun_.store(true, std::memory_order_relaxed);
        queued = true;
      });
    });
    if (!queued) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(wakeFd_, &one, sizeof one);
  };
  if (!inputs_.Connect(port, std::move(receiver))) {
    const std::lock_guard lock(soundMutex_);
    std::erase_if(connections_, [c](const auto& listed) { return listed.get() == c; });
    refused_.insert(port.id);
    return;
  }
  refused_.erase(port.id);
  log::Line("midi in", "%s", port.name.c_str());
}

void MidiKeyboard::Drop(std::vector<std::unique_ptr<Connection>>::iterator connection,
                        const char* why) {
  Connection& c = **connection;
  inputs_.Disconnect(c.port.id);
  if (why) log::Line("midi in", "%s %s", c.port.name.c_str(), why);
  // What it played before it went is shown first; then every key it held is let go.
  Drain();
  Release(c);
  const std::lock_guard lock(soundMutex_);
  connections_.erase(connection);
}

void MidiKeyboard::Drain() {
  KeyChange change;
  while (changes_.Pop(change)) Tell(change);
  if (!overrun_.exchange(false, std::memory_order_relaxed)) return;
  // Changes were lost: a key the window shows down that nobody holds now goes up.
  std::array<int, base::kKeyCount> holders{};
  {
    const std::lock_guard lock(soundMutex_);
    holders = holders_;
  }
  for (int key = 0; key < base::kKeyCount; ++key) {
    if (toldDown_.test(static_cast<std::size_t>(key)) &&
        holders[static_cast<std::size_t>(key)] == 0)
      Tell({.key = static_cast<std::uint8_t>(key)});
  }
}

void MidiKeyboard::Tell(const KeyChange& change) {
  const auto k = static_cast<std::size_t>(change.key);
  if (change.velocity > 0) {
    toldDown_.set(k);
    handler_.MidiNoteOn(change.key, change.velocity, change.playedNs, change.sounded);
  } else if (toldDown_.test(k)) {
    toldDown_.reset(k);
    handler_.MidiNoteOff(change.key);
  }
}

template <typename Emit>
void MidiKeyboard::Play(Connection& c, const MidiInputEvent& event, std::int64_t playedNs,
                        Emit&& tell) {
  switch (event.kind) {
    case MidiInputEvent::Kind::kNoteOn:
      PressKey(c, event.key, event.value, playedNs, tell);
      break;
    case MidiInputEvent::Kind::kNoteOff:
      LiftKey(c, event.key, tell);
      break;
    case MidiInputEvent::Kind::kSustain:
      SetPedal(c, event.value);
      break;
    case MidiInputEvent::Kind::kAllNotesOff:
      // Keys only: MIDI leaves the hold pedal alone here, and some keyboards send it each time
      // the last key goes up.
      LiftKeys(c, tell);
      break;
    case MidiInputEvent::Kind::kResetControllers:
      // Of the controllers a keyboard sets, the piano passes on only the pedal. Resetting the
      // output's own would lift a pedal another keyboard still holds.
      SetPedal(c, 0);
      break;
  }
}

template <typename Emit>
void MidiKeyboard::PressKey(Connection& c, int key, int velocity, std::int64_t playedNs,
                            Emit&& tell) {
  const auto k = static_cast<std::size_t>(key);
  if (!c.held.test(k)) {
    c.held.set(k);
    ++holders_[k];
  }
  // A key struck again sounds again, as on a piano.
  const bool sounded = sound_.NoteOn(key, velocity);
  tell(KeyChange{playedNs, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity),
                 sounded});
}

template <typename Emit>
void MidiKeyboard::LiftKey(Connection& c, int key, Emit&& tell) {
  const auto k = static_cast<std::size_t>(key);
  if (!c.held.test(k)) return;  // pressed before we listened, or already let go
  c.held.reset(k);
  if (--holders_[k] > 0) return;
  sound_.NoteOff(key);
  tell(KeyChange{.key = static_cast<std::uint8_t>(key)});
}

template <typename Emit>
void MidiKeyboard::LiftKeys(Connection& c, Emit&& tell) {
  for (int key = 0; key < base::kKeyCount; ++key) LiftKey(c, key, tell);
}

void MidiKeyboard::Release(Connection& c) {
  Changes lifted;
  {
    const std::lock_guard lock(soundMutex_);
    LiftKeys(c, [&lifted](const KeyChange& change) { lifted.push_back(change); });
    SetPedal(c, 0);
  }
  // Told with the lock let go: the window's work must never hold up an input thread.
  for (const KeyChange& change : lifted) Tell(change);
}

// The output has one pedal: it goes as deep as the deepest one held, and the output hears of it
// only when that changes, so one keyboard cannot lift what another still holds down.
void MidiKeyboard::SetPedal(Connection& c, int value) {
  c.pedal = value;
  int deepest = 0;
  for (const auto& connection : connections_) deepest = std::max(deepest, connection->pedal);
  if (deepest == pedal_) return;
  pedal_ = deepest;
  sound_.Sustain(deepest);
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
