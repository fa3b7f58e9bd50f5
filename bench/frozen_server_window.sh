#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window while the sound server is frozen: the piano started on a private PulseAudio and a
# private PipeWire, each frozen (SIGSTOP) before the start, and beside them the same server
# running. Measured, in ms, as the end-to-end step frozen_window does it
# (tests/e2e/sound_servers.sh):
#   - the time to the window shown (s),
#   - how long the window kept a read through the accessibility bus waiting after 开始 was
#     clicked, after a right click on a loudspeaker opened the device menu (to the menu shown or
#     the slowest read), after Escape closed it, and after the mouse wheel changed the instrument,
#   - the time from the power button to the end of the process.
# With the server frozen each action comes the moment the piano begins another try to reach the
# server (a new connection waits at its socket), when a window that waits for it is held up
# longest. The target for each answer is 100 ms; the power button must end the program within 2 s.
#   bench/frozen_server_window.sh [runs] [pulseaudio] [pipewire]   (3 runs, both servers by
#   default; build first: scripts/build.sh)
# Not part of the test run. Keep the work folder (logs) with E2E_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/sound_lib.sh"
runs=3
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  runs=$1
  shift
fi
servers=("$@")
[ "${#servers[@]}" -gt 0 ] || servers=(pulseaudio pipewire)

# one_run STATE: the piano started with the server in that state ("frozen" or "running"), the
# actions done; sets ROW to the figures.
one_run() {
  local start shown ms
  [ "$1" = frozen ] && sound_server_freeze
  start=$(date +%s.%N)
  sound_launch
  wait_main_window 30
  shown=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
  focus_window
  if [ "$1" = frozen ]; then
    ACT_WHEN_ASKED=1 frozen_window_actions
  else
    ACT_WHEN_ASKED="" frozen_window_actions
  fi
  printf '%s\n' "${ANSWER_DETAILS[@]}" >>"$E2E_WORK/details.txt"
  kill -0 "$PIANO_PID" 2>/dev/null && e2e_stop "$PIANO_PID"
  wait "$PIANO_PID" 2>/dev/null || true
  [ "$1" = frozen ] && sound_server_thaw && sound_server_wait 10
  ms=()
  read -ra ms <<<"$ANSWERS_MS"
  ROW=$(printf '%-11s %-8s %-6s %8s %8s %8s %8s %8s' "$SOUND_KIND" "$1" "$shown" "${ms[@]}")
}

start_display
rows=()
for kind in "${servers[@]}"; do
  sound_require "$kind"
  echo "--- $kind"
  sound_server_setup "$kind"
  sound_server_start
  for state in running frozen; do
    for n in $(seq "$runs"); do
      one_run "$state"
      rows+=("$ROW")
      echo "$ROW"
    done
  done
  sound_server_stop
done

echo
printf '%-11s %-8s %-6s %8s %8s %8s %8s %8s\n' server state window start menu closed instrument power
printf '%s\n' "${rows[@]}"
echo "(window: seconds from the start to the window shown; the rest in ms: how long the window kept a"
echo " read through the accessibility bus waiting after each action (start: 开始 clicked; menu: the"
echo " device menu opened; closed: closed with Escape; instrument: the wheel over the list), target"
echo " 100; power: from the power button's click to the end of the process, target 2000)"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "What each reader measured is in $E2E_WORK/details.txt (kept with E2E_KEEP=1)."
