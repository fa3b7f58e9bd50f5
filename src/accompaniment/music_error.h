// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace quellwyn::accompaniment {

// Every failing engine call throws this; what() is a UTF-8 message meant for the user.
class MusicEngineError : public std::runtime_error {
 public:
  explicit MusicEngineError(const std::string& message) : std::runtime_error(message) {}
};

// A fault inside a data file, found by the readers; the loader turns it into a MusicEngineError
// that names the file.
class DataFileFault : public std::runtime_error {
 public:
  explicit DataFileFault(const std::string& fault) : std::runtime_error(fault) {}
};

}  // namespace quellwyn::accompaniment
