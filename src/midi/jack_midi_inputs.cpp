// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/jack_midi_inputs.h"
#include "audio/jack_clients.h"
#include "log/log.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

namespace quellwyn::midi {
namespace {

constexpr const char* kClientName = "Quellwyn";
constexpr const char* kPortName = "Keyboard In";
constexpr std::string_view kIdPrefix = "jack:";

bool Ours(const char* name) {
  return std::string_view(name).starts_with(kClientName);
}

}  // namespace

// One source listened to, through a client of its own: libjack calls Process on the server's
// realtime thread.
struct JackMidiInputs::Listener {
  // A cycle's messages are handed over together, so that the receiver wakes the interface once
  // per cycle. A chord is a few dozen bytes; a cycle holding more is handed over in pieces.
  static constexpr std::size_t kBatchBytes = 1024;

  std::string source;  // the full name of the port listened to
  MidiBytesReceiver receiver;
  jack_client_t* client = nullptr;  // the worker's
  jack_port_t* port = nullptr;
  // Muting is the caller's way to be sure the receiver is not called again without waiting for
  // the server: Process stays away from the receiver once it sees `muted`, and Mute waits for a
  // Process already past that point. Both sides store before they load (sequentially consistent).
  std::atomic<bool> muted{false};
  std::atomic<bool> busy{false};

  void Mute() {
    muted.store(true);
    while (busy.load()) std::this_thread::yield();
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto& listener = *static_cast<Listener*>(self);
    listener.busy.store(true);
    if (!listener.muted.load()) listener.Deliver(jack_port_get_buffer(listener.port, frames));
    listener.busy.store(false);
    return 0;
  }

  void Deliver(void* buffer) {
    // JACK's events are whole messages, so side by side they are still a stream the parser reads.
    std::uint8_t batch[kBatchBytes];
    std::size_t used = 0;
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
      if (event.size > kBatchBytes - used && used > 0) {
        receiver(batch, used);
        used = 0;
      }
      if (event.size > kBatchBytes) {
        receiver(event.buffer, event.size);
        continue;
      }
      std::memcpy(batch + used, event.buffer, event.size);
      used += event.size;
    }
    if (used > 0) receiver(batch, used);
  }
};

struct JackMidiInputs::Shared {
  std::mutex mutex;
  std::condition_variable changed;  // new work for the worker; a look or the end for the caller
  // Under the mutex:
  bool looked = false;
  bool serverUp = false;
  bool stopping = false;
  bool finished = false;
  std::vector<MidiInputPort> ports;
  std::vector<std::shared_ptr<Listener>> toOpen, toClose;
  // Set on libjack's threads when any client of ours hears that the server ended.
  std::atomic<bool> serverGone{false};
  // The worker's only:
  jack_client_t* watcher = nullptr;  // lists the ports and tells which are hardware
  std::vector<std::shared_ptr<Listener>> open;
  bool ending = false;  // the server has ended; our clients are closed at the next look

  static void OnShutdown(void* self, const char* /*reason*/) {
    auto& shared = *static_cast<Shared*>(self);
    shared.serverGone = true;
    shared.changed.notify_all();
  }

  jack_client_t* OpenClient() {
    if (serverGone) return nullptr;
    return audio::OpenJackClient(kClientName, &Shared::OnShutdown, this);
  }

  void OpenListener(const std::shared_ptr<Listener>& listener) {
    if (listener->muted) return;  // let go of before it was opened
    listener->client = OpenClient();
    if (!listener->client) return;
    open.push_back(listener);
    listener->port = jack_port_register(listener->client, kPortName, JACK_DEFAULT_MIDI_TYPE,
                                        JackPortIsInput | JackPortIsTerminal, 0);
    const bool listening =
        listener->port &&
        jack_set_process_callback(listener->client, &Listener::Process, listener.get()) == 0 &&
        jack_activate(listener->client) == 0 &&
        jack_connect(listener->client, listener->source.c_str(), jack_port_name(listener->port)) ==
            0;
    if (!listening) {
      log::Line("midi in", "cannot listen to %s on JACK", listener->source.c_str());
      CloseListener(listener);
    }
  }

  // Closing deactivates the client first: once it returns, Process is not called again.
  void CloseListener(const std::shared_ptr<Listener>& listener) {
    audio::CloseJackClient(listener->client);
    listener->client = nullptr;
    std::erase(open, listener);
  }

  void CloseAll() {
    while (!open.empty()) CloseListener(open.back());
    audio::CloseJackClient(watcher);
    watcher = nullptr;
  }

  std::vector<MidiInputPort> ListPorts() const {
    std::vector<MidiInputPort> listed;
    const char** names = jack_get_ports(watcher, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (!names) return listed;
    for (const char** name = names; *name; ++name) {
      if (Ours(*name)) continue;
      jack_port_t* port = jack_port_by_name(watcher, *name);
      const bool hardware = port && (jack_port_flags(port) & JackPortIsPhysical);
      listed.push_back(
          {std::string(kIdPrefix) + *name, *name, MidiInputPort::Api::kJack, hardware});
    }
    jack_free(names);
    return listed;
  }
};

JackMidiInputs::JackMidiInputs(std::chrono::milliseconds lookEvery)
    : shared_(std::make_shared<Shared>()) {
  worker_ = std::thread(&JackMidiInputs::Work, shared_, lookEvery);
}

JackMidiInputs::~JackMidiInputs() {
  for (auto& [id, listener] : listeners_) listener->Mute();
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
  if (shared_->changed.wait_for(lock, kCloseLimit, [this] { return shared_->finished; })) {
    lock.unlock();
    worker_.join();
    return;
  }
  lock.unlock();
  log::Line("midi in", "the JACK server does not answer; ending without it");
  worker_.detach();
}

void JackMidiInputs::Work(std::shared_ptr<Shared> shared, std::chrono::milliseconds lookEvery) {
  Shared& s = *shared;
  std::unique_lock lock(s.mutex);
  for (;;) {
    const auto toOpen = std::exchange(s.toOpen, {});
    const auto toClose = std::exchange(s.toClose, {});
    const bool stopping = s.stopping;
    lock.unlock();

    for (const auto& listener : toClose) s.CloseListener(listener);
    if (stopping) {
      s.CloseAll();
      break;
    }
    if (s.ending) {
      s.CloseAll();
      s.ending = false;
      // Every client of the old server is closed: opening one is safe again.
      std::lock_guard closed(s.mutex);
      s.serverGone = false;
    } else if (s.serverGone) {
      // Its ports go with this look, so that nothing is taken on for a server that is no more.
      // Our clients stay a turn: the ending jackd still writes to them, and one closed under it
      // killed it with SIGPIPE before it had cleaned up (four stops in ten). Waiting also keeps
      // us from opening a client while it deletes the metadata database every client opens.
      s.ending = true;
    }
    if (!s.watcher) {
      s.watcher = s.OpenClient();
      // An active client hears of the server's end at once.
      if (s.watcher) jack_activate(s.watcher);
    }
    for (const auto& listener : toOpen) {
      if (s.watcher && !s.ending) s.OpenListener(listener);
    }
    std::vector<MidiInputPort> ports;
    if (s.watcher && !s.serverGone) ports = s.ListPorts();

    lock.lock();
    s.ports = std::move(ports);
    s.serverUp = s.watcher != nullptr && !s.ending;
    s.looked = true;
    s.changed.notify_all();
    s.changed.wait_for(lock, lookEvery, [&s] {
      return s.stopping || (s.serverGone && !s.ending) || !s.toOpen.empty() || !s.toClose.empty();
    });
  }
  lock.lock();
  s.finished = true;
  s.changed.notify_all();
}

std::vector<MidiInputPort> JackMidiInputs::List() {
  std::unique_lock lock(shared_->mutex);
  if (!firstListDone_) {
    firstListDone_ = true;
    shared_->changed.wait_for(lock, kFirstLookLimit, [this] { return shared_->looked; });
  }
  if (shared_->serverGone) return {};
  return shared_->ports;
}

bool JackMidiInputs::Connect(const MidiInputPort& port, MidiBytesReceiver receiver) {
  Disconnect(port.id);
  if (!port.id.starts_with(kIdPrefix)) return false;
  auto listener = std::make_shared<Listener>();
  listener->source = port.id.substr(kIdPrefix.size());
  listener->receiver = std::move(receiver);
  {
    std::lock_guard lock(shared_->mutex);
    const auto& ports = shared_->ports;
    const bool listed = std::any_of(ports.begin(), ports.end(),
                                    [&port](const MidiInputPort& p) { return p.id == port.id; });
    if (!shared_->serverUp || shared_->serverGone || !listed) return false;
    shared_->toOpen.push_back(listener);
    shared_->changed.notify_all();
  }
  listeners_[port.id] = std::move(listener);
  return true;
}

void JackMidiInputs::Disconnect(const std::string& id) {
  const auto found = listeners_.find(id);
  if (found == listeners_.end()) return;
  found->second->Mute();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->toClose.push_back(found->second);
    shared_->changed.notify_all();
  }
  listeners_.erase(found);
}

}  // namespace quellwyn::midi
