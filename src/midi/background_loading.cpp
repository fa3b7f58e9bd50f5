#include "midi/background_loading.h"

#include <malloc.h>

namespace quellwyn::midi {
namespace {

std::mutex mutex;
std::condition_variable changed;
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
  if (released_) return;
  released_ = true;
  {
    std::lock_guard lock(mutex);
    --holds;
  }
  changed.notify_all();
}

void WaitUntilBackgroundLoadingMayStart() {
  std::unique_lock lock(mutex);
  changed.wait(lock, [] { return holds == 0; });
}

void ReturnFreedLoadingMemory() {
  malloc_trim(0);
}

}  // namespace quellwyn::midi
