#include "midi/jack_midi_inputs.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <string_view>

namespace quellwyn::midi {
namespace {

constexpr const char* kClientName = "Quellwyn";
constexpr const char* kPortName = "Keyboard In";
constexpr std::string_view kIdPrefix = "jack:";

void IgnoreJackText(const char*) {}

bool Ours(const char* name) {
  return std::string_view(name).starts_with(kClientName);
}

}  // namespace

// One source listened to, through a client of its own: libjack calls Process on the server's
// realtime thread.
struct JackMidiInputs::Listener {
  MidiBytesReceiver receiver;
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;

  static int Process(jack_nframes_t frames, void* self) {
    auto& listener = *static_cast<Listener*>(self);
    void* buffer = jack_port_get_buffer(listener.port, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0)
        listener.receiver(event.buffer, event.size);
    }
    return 0;
  }
};

JackMidiInputs::JackMidiInputs(std::chrono::milliseconds lookEvery) {
  // JACK explains on stderr every time no server answers; that is the usual case here.
  jack_set_error_function(IgnoreJackText);
  jack_set_info_function(IgnoreJackText);
  watch_ = std::jthread([this, lookEvery](std::stop_token stop) { Watch(stop, lookEvery); });
}

JackMidiInputs::~JackMidiInputs() {
  for (auto& [id, listener] : listeners_) Close(*listener);
  listeners_.clear();
  watch_.request_stop();
  if (watch_.joinable()) watch_.join();
  if (watcher_) jack_client_close(watcher_);
}

void JackMidiInputs::OnShutdown(void* self) {
  static_cast<JackMidiInputs*>(self)->serverGone_ = true;
}

void JackMidiInputs::Watch(std::stop_token stop, std::chrono::milliseconds lookEvery) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (serverGone_) {
      if (watcher_) jack_client_close(watcher_);
      watcher_ = nullptr;
      // Every client of the old server is closed: opening one is safe again.
      if (openListeners_ == 0) serverGone_ = false;
    }
    if (!watcher_ && !serverGone_) {
      lock.unlock();
      jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, nullptr);
      if (client) {
        jack_on_shutdown(client, &JackMidiInputs::OnShutdown, this);
        // An active client hears of the server's end at once.
        jack_activate(client);
      }
      lock.lock();
      watcher_ = client;
    }
    firstLookDone_ = true;
    looked_.notify_all();
    looked_.wait_for(lock, stop, lookEvery, [] { return false; });
  }
}

std::vector<MidiInputPort> JackMidiInputs::List() {
  std::vector<MidiInputPort> ports;
  if (serverGone_) {
    // What listened through the server that went away is closed here, so that the watcher may
    // look for the next one.
    for (auto& [id, listener] : listeners_) Close(*listener);
    listeners_.clear();
    return ports;
  }
  std::unique_lock lock(mutex_);
  // The first look waits for the watcher's first try, so that a keyboard on a JACK server that
  // runs at start is found at start. It has usually been made long before.
  looked_.wait(lock, [this] { return firstLookDone_; });
  if (!watcher_ || serverGone_) return ports;
  const char** names = jack_get_ports(watcher_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  if (!names) return ports;
  for (const char** name = names; *name; ++name) {
    if (Ours(*name)) continue;
    jack_port_t* port = jack_port_by_name(watcher_, *name);
    const bool hardware = port && (jack_port_flags(port) & JackPortIsPhysical);
    ports.push_back({std::string(kIdPrefix) + *name, *name, MidiInputPort::Api::kJack, hardware});
  }
  jack_free(names);
  return ports;
}

bool JackMidiInputs::Connect(const MidiInputPort& port, MidiBytesReceiver receiver) {
  Disconnect(port.id);
  if (!port.id.starts_with(kIdPrefix)) return false;
  const std::string source = port.id.substr(kIdPrefix.size());
  {
    std::lock_guard lock(mutex_);
    if (!watcher_ || serverGone_) return false;
    ++openListeners_;
  }
  auto listener = std::make_unique<Listener>();
  listener->receiver = std::move(receiver);
  listener->client = jack_client_open(kClientName, JackNoStartServer, nullptr);
  if (listener->client) {
    jack_on_shutdown(listener->client, &JackMidiInputs::OnShutdown, this);
    listener->port = jack_port_register(listener->client, kPortName, JACK_DEFAULT_MIDI_TYPE,
                                        JackPortIsInput | JackPortIsTerminal, 0);
  }
  const bool listening =
      listener->port &&
      jack_set_process_callback(listener->client, &Listener::Process, listener.get()) == 0 &&
      jack_activate(listener->client) == 0 &&
      jack_connect(listener->client, source.c_str(), jack_port_name(listener->port)) == 0;
  if (!listening) {
    Close(*listener);
    return false;
  }
  listeners_[port.id] = std::move(listener);
  return true;
}

void JackMidiInputs::Disconnect(const std::string& id) {
  const auto found = listeners_.find(id);
  if (found == listeners_.end()) return;
  Close(*found->second);
  listeners_.erase(found);
}

// Closing deactivates the client first: once it returns, Process is not called again.
void JackMidiInputs::Close(Listener& listener) {
  if (listener.client) jack_client_close(listener.client);
  listener.client = nullptr;
  std::lock_guard lock(mutex_);
  --openListeners_;
}

}  // namespace quellwyn::midi
