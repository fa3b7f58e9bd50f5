// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/alsa_ports.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <filesystem>

#include "base/midi_messages.h"
#include "midi/midi_out.h"

namespace quellwyn::midi {
namespace {

constexpr const char* kClientName = "Quellwyn";

// Bytes of a channel message: program change and channel pressure carry one data byte.
std::vector<unsigned char> MessageBytes(std::uint32_t message) {
  const auto status = static_cast<unsigned char>(message & 0xFF);
  std::vector<unsigned char> bytes{status, static_cast<unsigned char>((message >> 8) & 0x7F)};
  const int kind = status & 0xF0;
  if (kind != status::kProgramChange && kind != status::kChannelPressure)
    bytes.push_back(static_cast<unsigned char>((message >> 16) & 0x7F));
  return bytes;
}

void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

}  // namespace

AlsaPorts::AlsaPorts() {
  // Without a sequencer there is nothing to list (and RtMidi would complain on stderr).
  if (!std::filesystem::exists("/dev/snd/seq")) return;
  // Only ALSA: RtMidi's JACK API crashes when no JACK server runs.
  try {
    out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
    out_->setErrorCallback(IgnoreRtMidiError, nullptr);
  } catch (const RtMidiError&) {
    out_.reset();  // no /dev/snd/seq: no ports
  }
  refresh();
}

AlsaPorts::~AlsaPorts() = default;

void AlsaPorts::refresh() {
  names_.clear();
  if (!out_) return;
  const unsigned count = out_->getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    std::string name = out_->getPortName(i);
    if (name.rfind(kClientName, 0) == 0) continue;  // our own client is no destination
    if (!name.empty()) names_.push_back(std::move(name));
  }
}

std::uint32_t AlsaPorts::open(int id) {
  close();
  if (!out_ || id < 0 || id >= static_cast<int>(names_.size())) return MMSYSERR_BADDEVICEID;
  // RtMidi numbers ports by their current position: find the listed name again.
  const std::string& wanted = names_[static_cast<std::size_t>(id)];
  const unsigned count = out_->getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    if (out_->getPortName(i) != wanted) continue;
    try {
      out_->openPort(i, "Quellwyn Piano");
    } catch (const RtMidiError&) {
      return MMSYSERR_ALLOCATED;
    }
    open_ = out_->isPortOpen();
    return open_ ? MMSYSERR_NOERROR : MMSYSERR_ALLOCATED;
  }
  return MMSYSERR_BADDEVICEID;
}

void AlsaPorts::close() {
  if (out_ && open_) out_->closePort();
  open_ = false;
}

bool AlsaPorts::isOpen() const {
  return open_;
}

std::uint32_t AlsaPorts::send(std::uint32_t message) {
  if (!open_) return MMSYSERR_INVALHANDLE;
  const std::vector<unsigned char> bytes = MessageBytes(message);
  try {
    out_->sendMessage(&bytes);
  } catch (const RtMidiError&) {
    return MMSYSERR_ERROR;
  }
  return MMSYSERR_NOERROR;
}

}  // namespace quellwyn::midi
