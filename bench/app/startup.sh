#!/usr/bin/env bash
# Start-up time to the window shown, and resident memory two seconds after start, of Quellwyn
# and (when the Debian package vmpk is installed or installable) VMPK, under one Xvfb.
#   bench/app/startup.sh [runs]      (build first: scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
bin="$root/build/src/app/quellwyn"
[ -x "$bin" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
if ! command -v vmpk >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends vmpk >/dev/null 2>&1 || true
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -s "$work/run.log" ] && tail -5 "$work/run.log" >&2; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
n=97; while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# measure NAME_REGEX COMMAND...: prints "<seconds to window> <RSS MB>" for one start.
measure() {
  local pattern=$1; shift
  local t0 t1 pid rss
  t0=$(date +%s.%N)
  QUELLWYN_AUDIO_FILE="$work/out.wav" "$@" >>"$work/run.log" 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; do sleep 0.005; done
  t1=$(date +%s.%N)
  sleep 2
  rss=$(awk '/VmRSS/ { print $2 / 1024 }' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(echo "$t1 - $t0" | bc -l) $rss"
}

summary() {
  local name=$1 file=$2
  sort -n "$file" | awk -v name="$name" '{ t[NR] = $1; r += $2 } END {
    printf "%-9s start-up median %.3f s (min %.3f, max %.3f), RSS mean %.1f MB, %d runs\n",
      name, t[int((NR + 1) / 2)], t[1], t[NR], r / NR, NR }'
}

for _ in $(seq "$runs"); do measure '^Quellwyn$' "$bin" >>"$work/quellwyn.txt"; done
summary Quellwyn "$work/quellwyn.txt"
if command -v vmpk >/dev/null; then
  for _ in $(seq "$runs"); do measure '^Virtual MIDI Piano Keyboard$' vmpk >>"$work/vmpk.txt"; done
  summary VMPK "$work/vmpk.txt"
  paste <(sort -n "$work/quellwyn.txt") <(sort -n "$work/vmpk.txt") | awk '
    { q[NR] = $1; v[NR] = $3; qr += $2; vr += $4 }
    END { m = int((NR + 1) / 2); printf "ratio     start-up %.2f x, RSS %.2f x\n", q[m] / v[m], qr / vr }'
else
  echo "VMPK not available: no side-by-side figures"
fi
