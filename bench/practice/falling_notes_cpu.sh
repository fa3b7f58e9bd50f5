#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's CPU while its practice window plays a 5000-note piece of two hands in 欣赏
# at 1920x1080, its sound to the WAV sink, beside the same program with the piece open and not
# playing and the main window alone, one after the other under one Xvfb (a 1920x1080 screen).
# The share of a core is the process's utime+stime (/proc/PID/stat, all its threads) over the
# seconds measured. 播放 is pressed from the keyboard (Tab to it, then Space), so that no
# accessibility bridge adds its own work.
#   bench/practice/falling_notes_cpu.sh [seconds]   (30 by default; build first: scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-30}
bin=${QUELLWYN_BIN:-$root/build/src/app/quellwyn}
writer="$root/build/bench/practice/practice_window_bench"
probe="$root/build/tests/e2e/wav_probe"
for tool in "$bin" "$writer" "$probe"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
n=97; while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -noreset -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$writer" write "$work/piece.mid" 5000

window_of() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window $1" >&2
  return 1
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# cpu_share PID LABEL: the process's share of one core over the next $seconds seconds.
cpu_share() {
  local t0 t1 w0 w1 hz
  hz=$(getconf CLK_TCK)
  t0=$(ticks "$1"); w0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks "$1"); w1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v w0="$w0" -v w1="$w1" -v hz="$hz" -v what="$2" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    'BEGIN { printf "%-40s %5.1f %% of a core over %.1f s (load average %s)\n", what, 100 * (b - a) / hz / (w1 - w0), w1 - w0, load }'
}

# The main window alone, once the greeting chime is over.
QUELLWYN_AUDIO_FILE="$work/main.wav" "$bin" >"$work/main.log" 2>&1 &
pid=$!
window_of Quellwyn >/dev/null
sleep 6
cpu_share "$pid" "main window alone"
kill "$pid"; wait "$pid" 2>/dev/null || true

# The piece named on the command line: the practice window opens with it.
wav="$work/practice.wav"
QUELLWYN_AUDIO_FILE="$wav" "$bin" "$work/piece.mid" >"$work/practice.log" 2>&1 &
pid=$!
window_of Quellwyn >/dev/null
practice=$(window_of "乐曲练习")
xdotool windowmove "$practice" 0 0 windowsize "$practice" 1920 1080
for _ in $(seq 100); do
  xdotool windowfocus "$practice" 2>/dev/null || true
  [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$practice" ] && break
  sleep 0.1
done
xdotool getwindowgeometry "$practice" | sed -n 's/^ *Geometry: /practice window: /p'
sleep 6
cpu_share "$pid" "practice window open, not playing"

# The view has the focus (the window's focus proxy); the position bar, then 播放, follow it.
xdotool key --window "$practice" Tab Tab space
sleep 2.5  # the lead-in before the first note
from=$(awk -v b="$(stat -c %s "$wav")" 'BEGIN { printf "%.3f", (b - 44) / (48000 * 4) }')
cpu_share "$pid" "practice window playing (欣赏)"
to=$(awk -v b="$(stat -c %s "$wav")" 'BEGIN { printf "%.3f", (b - 44) / (48000 * 4) }')
heard=$("$probe" onsets "$wav" | awk -v a="$from" -v b="$to" '$1 >= a && $1 < b' | wc -l)
echo "notes heard in the WAV while measured: $heard (from ${from}s to ${to}s)"
[ "$heard" -gt 0 ] || { echo "the piece did not play: 播放 was not pressed" >&2; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true
