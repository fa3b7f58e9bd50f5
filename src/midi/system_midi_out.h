// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "midi/alsa_ports.h"
#include "audio/audio_source.h"
#include "audio/embedded_synth.h"
#include "midi/midi_out.h"

namespace quellwyn::midi {

// A device name as the name field of a device record holds it: 31 bytes, cut where a character
// ends, so a UTF-8 name never ends in half a character.
std::string DeviceNameField(const std::string& name);

// The real output service: device -1 is the embedded synth on the shared audio stream,
// devices 0..n-1 are the ALSA ports. The window opens and closes; ShortMsg may come from any
// thread (a MIDI keyboard's notes are sent from its input thread) and never waits for an open.
class SystemMidiOut final : public MidiOut {
 public:
  SystemMidiOut(audio::AudioMixer& mixer, std::unique_ptr<audio::EmbeddedSynth> synth,
                std::unique_ptr<AlsaPorts> ports);
  ~SystemMidiOut() override;

  int GetNumDevs() override;
  std::string GetDevCapsName(int deviceId) override;
  std::uint32_t Open(MidiHandle& handle, int deviceId) override;
  std::uint32_t Close(MidiHandle handle) override;
  std::uint32_t ShortMsg(MidiHandle handle, std::uint32_t message) override;
  std::string GetErrorText(std::uint32_t code) override { return MmErrorText(code); }

  audio::EmbeddedSynth& synth() { return *synth_; }
  // While kept, the built-in synth stays on the stream whatever the output: a piece in the
  // practice window is played, and its clock advanced, by that synth alone. False when the
  // stream cannot be opened.
  bool KeepSynthAttached(bool keep);

 private:
  static constexpr MidiHandle kSynthHandle = 1;
  static constexpr MidiHandle kFirstPortHandle = 100;

  audio::AudioMixer& mixer_;
  std::unique_ptr<audio::EmbeddedSynth> synth_;
  std::unique_ptr<AlsaPorts> ports_;
  // Held to read or change what is open and to send to a port: never across the synth's attach,
  // which can wait for the sound server.
  std::mutex mutex_;
  MidiHandle open_ = 0;
  bool synthKept_ = false;
};

}  // namespace quellwyn::midi
