#include "midi/rtmidi_inputs.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <charconv>
#include <filesystem>

namespace quellwyn::midi {
namespace {

constexpr const char* kClientName = "Quellwyn";
constexpr const char* kPortName = "Quellwyn Keyboard In";
constexpr std::string_view kAlsaPrefix = "alsa:";
constexpr std::string_view kJackPrefix = "jack:";

// Sequencer clients 16..127 belong to sound cards; below are the system's own (the timer, Midi
// Through), above are programs.
constexpr int kFirstCardClient = 16;
constexpr int kFirstProgramClient = 128;

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}
void IgnoreJackText(const char*) {}

bool Ours(const std::string& name) {
  return name.rfind(kClientName, 0) == 0;
}

// RtMidi names an ALSA port "client:port C:P", C and P the client and port numbers.
struct AlsaName {
  std::string shown;
  int client = -1;
};
AlsaName ParseAlsaName(const std::string& name) {
  const std::size_t space = name.rfind(' ');
  if (space == std::string::npos) return {name, -1};
  const std::string_view numbers = std::string_view(name).substr(space + 1);
  int client = -1;
  const auto [end, error] = std::from_chars(numbers.data(), numbers.data() + numbers.size(), client);
  if (error != std::errc() || end == numbers.data() + numbers.size() || *end != ':')
    return {name, -1};
  return {name.substr(0, space), client};
}

}  // namespace

// One source listened to: RtMidi calls `receiver` on its own thread for each message.
struct RtMidiInputs::Listener {
  MidiBytesReceiver receiver;
  std::unique_ptr<RtMidiIn> in;

  static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
    if (message && !message->empty())
      static_cast<Listener*>(self)->receiver(message->data(), message->size());
  }
};

RtMidiInputs::RtMidiInputs() {
  // JACK explains on stderr every time no server answers; that is the usual case here.
  jack_set_error_function(IgnoreJackText);
  jack_set_info_function(IgnoreJackText);
  // Without a sequencer RtMidi's ALSA API throws: there are simply no ALSA ports.
  if (std::filesystem::exists("/dev/snd/seq")) {
    try {
      alsa_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
      alsa_->setErrorCallback(IgnoreRtMidiError, nullptr);
    } catch (const RtMidiError&) {
      alsa_.reset();
    }
  }
  jackWatcher_ = std::jthread([this](std::stop_token stop) { WatchJack(stop); });
}

RtMidiInputs::~RtMidiInputs() {
  listeners_.clear();
  jackWatcher_.request_stop();
  if (jackWatcher_.joinable()) jackWatcher_.join();
  if (jack_) jack_client_close(jack_);
}

std::vector<MidiInputPort> RtMidiInputs::List() {
  std::vector<MidiInputPort> ports = ListAlsa();
  std::vector<MidiInputPort> jack = ListJack();
  ports.insert(ports.end(), jack.begin(), jack.end());
  return ports;
}

std::vector<MidiInputPort> RtMidiInputs::ListAlsa() {
  std::vector<MidiInputPort> ports;
  if (!alsa_) return ports;
  const unsigned count = alsa_->getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    const std::string name = alsa_->getPortName(i);
    if (name.empty() || Ours(name)) continue;
    const AlsaName parsed = ParseAlsaName(name);
    ports.push_back({std::string(kAlsaPrefix) + name, parsed.shown, MidiInputPort::Api::kAlsa,
                     parsed.client >= kFirstCardClient && parsed.client < kFirstProgramClient});
  }
  return ports;
}

void RtMidiInputs::WatchJack(std::stop_token stop) {
  std::unique_lock lock(jackMutex_);
  while (!stop.stop_requested()) {
    if (jack_ && jackShutDown_.load()) {
      // The server went away; what listened through it is dropped by the next look.
      jack_client_close(jack_);
      jack_ = nullptr;
    }
    if (!jack_) {
      lock.unlock();
      jackShutDown_ = false;
      jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, nullptr);
      if (client) {
        jack_on_shutdown(
            client, [](void* self) { static_cast<RtMidiInputs*>(self)->jackShutDown_ = true; },
            this);
        // An active client hears of the server's end at once.
        jack_activate(client);
      }
      lock.lock();
      jack_ = client;
    }
    jackFirstLookDone_ = true;
    jackLooked_.notify_all();
    jackLooked_.wait_for(lock, stop, std::chrono::seconds(2), [] { return false; });
  }
}

bool RtMidiInputs::JackAnswers() {
  std::lock_guard lock(jackMutex_);
  return jack_ && !jackShutDown_.load();
}

std::vector<MidiInputPort> RtMidiInputs::ListJack() {
  std::vector<MidiInputPort> ports;
  std::unique_lock lock(jackMutex_);
  // The first look waits for the watcher's first try, so that a keyboard on a JACK server that
  // runs at start is found at start. It has usually been made long before.
  jackLooked_.wait(lock, [this] { return jackFirstLookDone_; });
  if (!jack_ || jackShutDown_.load()) return ports;
  const char** names = jack_get_ports(jack_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  if (!names) return ports;
  for (const char** name = names; *name; ++name) {
    if (Ours(*name)) continue;
    jack_port_t* port = jack_port_by_name(jack_, *name);
    const bool hardware = port && (jack_port_flags(port) & JackPortIsPhysical);
    ports.push_back({std::string(kJackPrefix) + *name, *name, MidiInputPort::Api::kJack, hardware});
  }
  jack_free(names);
  return ports;
}

bool RtMidiInputs::Connect(const MidiInputPort& port, MidiBytesReceiver receiver) {
  Disconnect(port.id);
  const bool alsa = port.api == MidiInputPort::Api::kAlsa;
  const std::string_view prefix = alsa ? kAlsaPrefix : kJackPrefix;
  if (port.id.rfind(prefix, 0) != 0) return false;
  const std::string name = port.id.substr(prefix.size());
  // RtMidi's JACK API crashes when no server runs: it is made only while one answers.
  if (alsa ? !alsa_ : !JackAnswers()) return false;
  auto listener = std::make_unique<Listener>();
  listener->receiver = std::move(receiver);
  try {
    listener->in = std::make_unique<RtMidiIn>(alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK,
                                              kClientName);
    listener->in->setErrorCallback(IgnoreRtMidiError, nullptr);
    // The piano plays notes and the pedal: clocks, active sensing and system exclusive data
    // need not even reach the parser.
    listener->in->ignoreTypes(true, true, true);
    listener->in->setCallback(&Listener::OnMessage, listener.get());
    // RtMidi numbers ports by their current position: find the listed name again.
    const unsigned count = listener->in->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (listener->in->getPortName(i) != name) continue;
      listener->in->openPort(i, kPortName);
      break;
    }
  } catch (const RtMidiError&) {
    return false;
  }
  if (!listener->in->isPortOpen()) return false;
  listeners_[port.id] = std::move(listener);
  return true;
}

void RtMidiInputs::Disconnect(const std::string& id) {
  // Deleting the RtMidiIn ends its thread (or its JACK client) before the listener goes.
  listeners_.erase(id);
}

}  // namespace quellwyn::midi
