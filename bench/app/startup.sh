#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time to the window shown, and resident memory two seconds after start, of Quellwyn
# and (when the Debian package vmpk is installed or installable) VMPK, under one Xvfb. The runs
# alternate between the two programs, so that a change in the machine's load touches both.
# The time runs from the fork to the X server's MapNotify of the program's top-level window
# (build/bench/app/startup_probe), with no polling in between.
#   bench/app/startup.sh [runs]      (build first: scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
bin=${QUELLWYN_BIN:-$root/build/src/app/quellwyn}
probe="$root/build/bench/app/startup_probe"
for tool in "$bin" "$probe"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 2; }
done
if ! command -v vmpk >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Without its recommendations, which would replace the JACK development package RtMidi needs.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends vmpk >/dev/null 2>&1 || true
fi

work=$(mktemp -d)
trap 'status=$?; kill $(jobs -p) 2>/dev/null || true; [ $status -eq 0 ] || tail -5 "$work/run.log" >&2; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QUELLWYN_AUDIO_FILE="$work/out.wav"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
n=97; while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# One start of each first, unmeasured, so that both begin with their files in the page cache
# and their first-run set-up (Quellwyn's data files, VMPK's settings) done.
"$probe" Quellwyn 0.5 "$bin" >/dev/null 2>>"$work/run.log"
have_vmpk=false
if command -v vmpk >/dev/null; then
  have_vmpk=true
  "$probe" 'Virtual MIDI Piano Keyboard' 0.5 vmpk >/dev/null 2>>"$work/run.log"
fi
for _ in $(seq "$runs"); do
  "$probe" Quellwyn 2 "$bin" >>"$work/quellwyn.txt" 2>>"$work/run.log"
  if $have_vmpk; then
    "$probe" 'Virtual MIDI Piano Keyboard' 2 vmpk >>"$work/vmpk.txt" 2>>"$work/run.log"
  fi
done

summary() {
  sort -n "$2" | awk -v name="$1" '{ t[NR] = $1; r[NR] = $2; rs += $2 } END {
    printf "%-9s start-up median %.3f s (min %.3f, max %.3f), RSS mean %.1f MB, %d runs\n",
      name, t[int((NR + 1) / 2)], t[1], t[NR], rs / NR, NR }'
}
summary Quellwyn "$work/quellwyn.txt"
if $have_vmpk; then
  summary VMPK "$work/vmpk.txt"
  paste <(sort -n "$work/quellwyn.txt") <(sort -n "$work/vmpk.txt") | awk '
    { q[NR] = $1; v[NR] = $3; qr += $2; vr += $4 }
    END { m = int((NR + 1) / 2); printf "ratio     start-up %.2f x (medians), RSS %.2f x (means)\n", q[m] / v[m], qr / vr }'
else
  echo "VMPK not available: no side-by-side figures"
fi
