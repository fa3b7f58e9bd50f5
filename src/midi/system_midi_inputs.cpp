// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/system_midi_inputs.h"

#include <rtmidi/RtMidi.h>

#include <charconv>
#include <filesystem>

namespace quellwyn::midi {
namespace {

constexpr const char* kClientName = "Quellwyn";
constexpr const char* kPortName = "Quellwyn Keyboard In";
constexpr std::string_view kAlsaPrefix = "alsa:";

// Sequencer clients 16..127 belong to sound cards; below are the system's own (the timer, Midi
// Through), above are programs.
constexpr int kFirstCardClient = 16;
constexpr int kFirstProgramClient = 128;

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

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
  const auto [end, error] =
      std::from_chars(numbers.data(), numbers.data() + numbers.size(), client);
  if (error != std::errc() || end == numbers.data() + numbers.size() || *end != ':')
    return {name, -1};
  return {name.substr(0, space), client};
}

}  // namespace

// One source listened to: RtMidi calls `receiver` on its own thread for each message.
struct SystemMidiInputs::Listener {
  MidiBytesReceiver receiver;
  std::unique_ptr<RtMidiIn> in;

  static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
    if (message && !message->empty())
      static_cast<Listener*>(self)->receiver(message->data(), message->size());
  }
};

SystemMidiInputs::SystemMidiInputs() {
  // Without a sequencer RtMidi's ALSA API throws: there are simply no ALSA ports.
  if (std::filesystem::exists("/dev/snd/seq")) {
    try {
      alsa_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
      alsa_->setErrorCallback(IgnoreRtMidiError, nullptr);
    } catch (const RtMidiError&) {
      alsa_.reset();
    }
  }
}

SystemMidiInputs::~SystemMidiInputs() = default;

std::vector<MidiInputPort> SystemMidiInputs::List() {
  std::vector<MidiInputPort> ports = ListAlsa();
  std::vector<MidiInputPort> jack = jack_.List();
  ports.insert(ports.end(), jack.begin(), jack.end());
  return ports;
}

std::vector<MidiInputPort> SystemMidiInputs::ListAlsa() {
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

bool SystemMidiInputs::Connect(const MidiInputPort& port, MidiBytesReceiver receiver) {
  if (port.api == MidiInputPort::Api::kJack) return jack_.Connect(port, std::move(receiver));
  Disconnect(port.id);
  if (!alsa_ || !port.id.starts_with(kAlsaPrefix)) return false;
  const std::string name = port.id.substr(kAlsaPrefix.size());
  auto listener = std::make_unique<Listener>();
  listener->receiver = std::move(receiver);
  try {
    listener->in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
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
  alsaListeners_[port.id] = std::move(listener);
  return true;
}

void SystemMidiInputs::Disconnect(const std::string& id) {
  // Deleting the RtMidiIn ends its thread before the listener goes.
  alsaListeners_.erase(id);
  jack_.Disconnect(id);
}

}  // namespace quellwyn::midi
