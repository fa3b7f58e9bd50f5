// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stop_token>

namespace quellwyn::audio {

// SoundFont loading runs on threads of its own. While the program builds its window it holds
// that work back, so that on a machine with few cores the window is not kept waiting for it: the
// fonts load in the moment after the window is shown, long before the first note is due.
class BackgroundLoadingHold {
 public:
  BackgroundLoadingHold();
  ~BackgroundLoadingHold();  // lets the loading go on, if release() has not
  BackgroundLoadingHold(const BackgroundLoadingHold&) = delete;
  BackgroundLoadingHold& operator=(const BackgroundLoadingHold&) = delete;

  void release();

 private:
  bool released_ = false;
};

// Called by a loading thread before it starts its work: returns at once unless a hold is in place.
// Returns false when `stop` was requested first: the loading's owner is being destroyed (a start
// that failed before the hold was let go), and the thread should end without loading.
bool WaitUntilBackgroundLoadingMayStart(std::stop_token stop = {});
// Called before waiting for a loading's result (a note is due, a rhythm starts): the holds give
// way at once, or a note played while the start-up still holds the loading back (the chime ticking
// under a start-up message) would wait for a hold that waits for it.
void LetBackgroundLoadingGoNow();
// Called by a loading thread when its work is done: hands the memory its parsing used and freed
// back to the system, which the allocator would otherwise keep for the thread's next use.
void ReturnFreedLoadingMemory();

}  // namespace quellwyn::audio
