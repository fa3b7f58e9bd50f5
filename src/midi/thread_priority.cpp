#include "midi/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace quellwyn::midi {

void LowerCurrentThreadPriority() {
  // On Linux a nice value given for a thread id applies to that thread alone. Raising it needs no
  // privilege; a failure only leaves the thread at its normal priority. Ten, not the lowest: on
  // a busy machine the SoundFont must still be in by the time the first note is played.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

}  // namespace quellwyn::midi
