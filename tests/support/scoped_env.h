// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quellwyn::testing {

// Sets an environment variable (or, given null, removes it) for one scope, and puts back what
// was there before when the scope ends: also when a failed assertion leaves the test early, so
// that the next test in the process sees the environment it started with.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    changed_ = (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
  }
  ~ScopedEnv() {
    if (before_) {
      setenv(name_.c_str(), before_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Whether the variable was set (or removed) as asked.
  bool changed() const { return changed_; }

 private:
  std::string name_;
  std::optional<std::string> before_;
  bool changed_ = false;
};

}  // namespace quellwyn::testing
