/*
 * Counts live holds under one mutex and blocks loading threads until the count is zero or a stop
 * is requested.
 */
#include "midi/background_loading.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>

namespace quellwyn::midi {
namespace {

std::mutex mutex;
std::condition_variable_any changed;
int holds = 0;

}  // namespace

BackgroundLoadingHold::BackgroundLoadingHold() {
  std::lock_guard lock(mutex);
  ++holds;
}

BackgroundLoadingHold::~BackgroundLoadingHold() {
  release();
}

void BackgroundLoadingHold::release() {
  // The destructor also calls this, so an earlier explicit release must not lower the count twice.
  if (released_) return;
  released_ = true;
  {
    std::lock_guard lock(mutex);
    --holds;
  }
  changed.notify_all();
}

bool WaitUntilBackgroundLoadingMayStart(std::stop_token stop) {
  std::unique_lock lock(mutex);
  // Returns false if stop is requested while holds remain.
  return changed.wait(lock, stop, [] { return holds == 0; });
}

void ReturnFreedLoadingMemory() {
  malloc_trim(0);
}

}  // namespace quellwyn::midi
