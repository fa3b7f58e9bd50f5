// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/system_midi_out.h"

#include "base/midi_messages.h"

namespace quellwyn::midi {

std::string DeviceNameField(const std::string& name) {
  constexpr std::size_t kFieldBytes = 31;
  if (name.size() <= kFieldBytes) return name;
  std::size_t cut = kFieldBytes;
  // A byte 10xxxxxx continues the character before it.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

SystemMidiOut::SystemMidiOut(audio::AudioMixer& mixer, std::unique_ptr<audio::EmbeddedSynth> synth,
                             std::unique_ptr<AlsaPorts> ports)
    : mixer_(mixer), synth_(std::move(synth)), ports_(std::move(ports)) {}

SystemMidiOut::~SystemMidiOut() {
  Close(open_);
  // A synth kept for the practice window leaves the stream before it goes.
  if (synthKept_) mixer_.detach(synth_.get());
}

int SystemMidiOut::GetNumDevs() {
  return static_cast<int>(ports_->names().size());
}

std::string SystemMidiOut::GetDevCapsName(int deviceId) {
  const auto& names = ports_->names();
  if (deviceId < 0 || deviceId >= static_cast<int>(names.size())) return {};
  return DeviceNameField(names[static_cast<std::size_t>(deviceId)]);
}

std::uint32_t SystemMidiOut::Open(MidiHandle& handle, int deviceId) {
  handle = 0;
  if (deviceId != kMidiMapper && (deviceId < 0 || deviceId >= GetNumDevs()))
    return MMSYSERR_BADDEVICEID;
  {
    const std::lock_guard lock(mutex_);
    if (open_ != 0) return MMSYSERR_ALLOCATED;  // one output at a time
    if (deviceId != kMidiMapper) {
      const std::uint32_t result = ports_->open(deviceId);
      if (result == MMSYSERR_NOERROR) open_ = handle = kFirstPortHandle + deviceId;
      return result;
    }
  }
  // Only the window opens and closes, so nothing else can open meanwhile.
  if (!mixer_.attach(synth_.get())) return MMSYSERR_NODRIVER;
  const std::lock_guard lock(mutex_);
  open_ = handle = kSynthHandle;
  return MMSYSERR_NOERROR;
}

std::uint32_t SystemMidiOut::Close(MidiHandle handle) {
  std::unique_lock lock(mutex_);
  if (handle == 0 || handle != open_) return MMSYSERR_INVALHANDLE;
  open_ = 0;
  // A device keeps its controllers while closed: a pedal left down would hold every note played
  // on it after it is opened again. An external one also keeps sounding the keys held now.
  for (int channel = 0; channel < 16; ++channel) {
    const std::uint32_t lift = ControlChangeMessage(kSustainController, 0, channel);
    if (handle == kSynthHandle) {
      synth_->send(lift);
    } else {
      ports_->send(lift);
      ports_->send(ControlChangeMessage(kAllNotesOffController, 0, channel));
    }
  }
  if (handle != kSynthHandle) {
    ports_->close();
    return MMSYSERR_NOERROR;
  }
  synth_->allSoundsOff();
  const bool kept = synthKept_;
  lock.unlock();
  if (!kept) mixer_.detach(synth_.get());
  return MMSYSERR_NOERROR;
}

bool SystemMidiOut::KeepSynthAttached(bool keep) {
  std::unique_lock lock(mutex_);
  synthKept_ = keep;
  const bool synthOpen = open_ == kSynthHandle;
  lock.unlock();
  if (keep) return mixer_.attach(synth_.get());
  if (!synthOpen) mixer_.detach(synth_.get());
  return true;
}

std::uint32_t SystemMidiOut::ShortMsg(MidiHandle handle, std::uint32_t message) {
  {
    const std::lock_guard lock(mutex_);
    if (handle == 0 || handle != open_) return MMSYSERR_INVALHANDLE;
    if (handle != kSynthHandle) return ports_->send(message);
    synth_->send(message);
  }
  mixer_.wake();
  return MMSYSERR_NOERROR;
}

}  // namespace quellwyn::midi
