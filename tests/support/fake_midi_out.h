// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <vector>

#include "midi/midi_out.h"

namespace quellwyn::testing {

// A MIDI output that records every call, with devices and open results set by the test.
class FakeMidiOut final : public midi::MidiOut {
 public:
  struct Call {
    std::string op;  // "open", "close" or "msg"
    int arg = 0;     // device id, handle
    std::uint32_t message = 0;
  };

  std::vector<std::string> devices;
  std::map<int, std::uint32_t> openResults;  // device id -> result code (default success)
  std::uint32_t sendResult = midi::MMSYSERR_NOERROR;
  std::vector<Call> calls;

  // The handle a successful Open gives for `deviceId` (-1 is the mapper); never 0, which means
  // "not open".
  static constexpr midi::MidiHandle HandleOf(int deviceId) { return 1000 + deviceId; }

  int GetNumDevs() override { return static_cast<int>(devices.size()); }
  std::string GetDevCapsName(int id) override { return devices.at(static_cast<std::size_t>(id)); }
  std::uint32_t Open(midi::MidiHandle& handle, int deviceId) override {
    calls.push_back({"open", deviceId, 0});
    const auto it = openResults.find(deviceId);
    const std::uint32_t result = it == openResults.end() ? midi::MMSYSERR_NOERROR : it->second;
    handle = result == midi::MMSYSERR_NOERROR ? HandleOf(deviceId) : 0;
    return result;
  }
  std::uint32_t Close(midi::MidiHandle handle) override {
    calls.push_back({"close", handle, 0});
    return handle == 0 ? midi::MMSYSERR_INVALHANDLE : midi::MMSYSERR_NOERROR;
  }
  std::uint32_t ShortMsg(midi::MidiHandle handle, std::uint32_t message) override {
    calls.push_back({"msg", handle, message});
    return sendResult;
  }
  std::string GetErrorText(std::uint32_t code) override { return midi::MmErrorText(code); }

  // The short messages sent so far, in order.
  std::vector<std::uint32_t> messages() const {
    std::vector<std::uint32_t> out;
    for (const auto& c : calls) {
      if (c.op == "msg") out.push_back(c.message);
    }
    return out;
  }
};

}  // namespace quellwyn::testing
