// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

namespace quellwyn::midi {

// The ALSA sequencer's writable ports (hardware synths, a running FluidSynth or TiMidity, a
// DAW), listed and opened through RtMidi. Without a sequencer there are simply no ports.
class AlsaPorts {
 public:
  AlsaPorts();
  ~AlsaPorts();
  AlsaPorts(const AlsaPorts&) = delete;
  AlsaPorts& operator=(const AlsaPorts&) = delete;

  // Reads the port list again; ids are positions in this list.
  void refresh();
  const std::vector<std::string>& names() const { return names_; }

  // Opens the port listed under `id`, closing the one open before. Returns a result code:
  // a port that vanished since the listing gives MMSYSERR_BADDEVICEID.
  std::uint32_t open(int id);
  void close();
  bool isOpen() const;
  std::uint32_t send(std::uint32_t message);

 private:
  std::unique_ptr<RtMidiOut> out_;
  std::vector<std::string> names_;
  bool open_ = false;
};

}  // namespace quellwyn::midi
