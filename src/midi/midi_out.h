// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace quellwyn::midi {

// Multimedia result codes, with the numbers the messages show the user.
enum MmResult : std::uint32_t {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_BADDEVICEID = 2,
  MMSYSERR_ALLOCATED = 4,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_NOMEM = 7,
};

using MidiHandle = std::int32_t;

// Device -1, the default output that every start opens.
inline constexpr int kMidiMapper = -1;

// The MIDI output service: the six operations the piano needs from the system.
class MidiOut {
 public:
  virtual ~MidiOut() = default;

  // Number of output devices besides the mapper.
  virtual int GetNumDevs() = 0;
  // Product name of device id 0..GetNumDevs()-1.
  virtual std::string GetDevCapsName(int deviceId) = 0;
  // Opens a device (kMidiMapper or 0..n-1) into `handle`; on failure `handle` is 0.
  virtual std::uint32_t Open(MidiHandle& handle, int deviceId) = 0;
  // Closes a handle; closing 0 or a stale handle is harmless.
  virtual std::uint32_t Close(MidiHandle handle) = 0;
  // Sends one short message: bits 0-7 status, 8-15 first data byte, 16-23 second.
  virtual std::uint32_t ShortMsg(MidiHandle handle, std::uint32_t message) = 0;
  // The user-facing text of a result code.
  virtual std::string GetErrorText(std::uint32_t code) = 0;
};

// The texts of the result codes, shared by every implementation.
std::string MmErrorText(std::uint32_t code);

}  // namespace quellwyn::midi
