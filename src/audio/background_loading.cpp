// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/background_loading.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>

namespace quellwyn::audio {
namespace {

// Loading threads sleep on one condition variable until the count of holds is zero, the override
// flag is set, or their stop token fires.
std::mutex mutex;
std::condition_variable_any changed;
int holds = 0;
bool needed = false;  // something waits for the loading: the holds give way until the next one

}  // namespace

BackgroundLoadingHold::BackgroundLoadingHold() {
  std::lock_guard lock(mutex);
  // Only the step from zero to one clears the override; an overlapping second hold leaves it set.
  if (holds++ == 0) needed = false;
}

BackgroundLoadingHold::~BackgroundLoadingHold() {
  release();
}

void BackgroundLoadingHold::release() {
  // Keeps the destructor from lowering the count again after an explicit release.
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
  // Returns the condition's value, so a stop requested once no hold remains still gives true.
  return changed.wait(lock, stop, [] { return holds == 0 || needed; });
}

void LetBackgroundLoadingGoNow() {
  {
    std::lock_guard lock(mutex);
    needed = true;
  }
  changed.notify_all();
}

void ReturnFreedLoadingMemory() {
  malloc_trim(0);
}

}  // namespace quellwyn::audio
