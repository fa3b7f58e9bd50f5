// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>

namespace quellwyn::audio {

// What scheduling an audio thread got, and how.
struct RealtimePriority {
  bool realtime = false;
  int priority = 0;
  std::string how;  // "SCHED_FIFO", "RealtimeKit", "already" or why none was granted
};

// Makes thread `tid` of this process real-time at `priority`: directly where the system allows
// it (root, or an rtprio limit), else through RealtimeKit on the system bus, the way a desktop
// grants it to a user, at the highest priority it allows up to `priority`. A thread a library
// already made real-time (PipeWire's data thread) is left as it is. Waits for D-Bus answers,
// one second at most: never call it on the audio thread.
RealtimePriority MakeRealtime(pid_t tid, int priority);

// RealtimeKit grants only a process whose real-time CPU time is limited to at most `allowed`
// microseconds. The limit it needs, from the process's own: a limit is only ever lowered, since
// an unprivileged process may not raise one again.
struct RtTimeLimit {
  unsigned long long soft;
  unsigned long long hard;
};
RtTimeLimit LimitForRealtimeKit(RtTimeLimit current, unsigned long long allowed);

// The log's words for it: "real-time priority 70 (SCHED_FIFO)".
std::string Describe(const RealtimePriority& result);

}  // namespace quellwyn::audio
