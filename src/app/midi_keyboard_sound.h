// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

#include "base/midi_messages.h"
#include "midi/midi_keyboard.h"
#include "midi/midi_out.h"

namespace quellwyn::app {

// A MIDI keyboard's notes on the output the window has open, sent from the keyboard's own thread.
// The window says which handle is open; the output itself takes sends from any thread.
class MidiKeyboardSound final : public midi::MidiSound {
 public:
  explicit MidiKeyboardSound(midi::MidiOut& out) : out_(out) {}

  // What the window opened (0: nothing), with the channel and the note of key 0 it plays on.
  void setOutput(midi::MidiHandle handle, int channel, int noteBase) {
    channel_.store(channel);
    noteBase_.store(noteBase);
    handle_.store(handle);
  }

  bool NoteOn(int key, int velocity) override {
    return send(midi::NoteOnMessage(noteBase_.load(), key, velocity, channel_.load()));
  }
  void NoteOff(int key) override {
    send(midi::NoteOffMessage(noteBase_.load(), key, channel_.load()));
  }
  void Sustain(int value) override {
    send(midi::ControlChangeMessage(midi::kSustainController, value, channel_.load()));
  }

 private:
  bool send(std::uint32_t message) {
    const midi::MidiHandle handle = handle_.load();
    return handle != 0 && out_.ShortMsg(handle, message) == midi::MMSYSERR_NOERROR;
  }

  midi::MidiOut& out_;
  std::atomic<midi::MidiHandle> handle_{0};
  std::atomic<int> channel_{0};
  std::atomic<int> noteBase_{0};
};

}  // namespace quellwyn::app
