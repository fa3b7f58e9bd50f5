// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quellwyn::log {

void Line(const char* topic, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line = std::string(topic) + ": ";
  if (length > 0) {
    const std::size_t at = line.size();
    line.resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(line.data() + at, static_cast<std::size_t>(length) + 1, format, again);
    line.resize(line.size() - 1);  // the terminating zero vsnprintf wrote
  }
  va_end(again);
  line += '\n';
  // One write: stdio's buffer could split a line between threads or keep it past a crash.
  std::fflush(stderr);
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace quellwyn::log
