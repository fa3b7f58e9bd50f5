#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A machine that misses the stream's deadline again and again: the piano on a private PipeWire
# and a private PulseAudio beside a real-time CPU hog (chrt -f 95 stress-ng --cpu 2 --cpu-load
# 60, which starves the piano's audio thread and the server's alike), with V struck now and then.
# Measures how long the piano takes to ask for a larger period by itself, what it asked, and what
# the server then runs at; the target is within a minute, said once.
#   bench/starved_stream.sh [pipewire] [pulseaudio]   (both by default; build first)
# Not part of the test run. Keep the work folder with E2E_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v stress-ng >/dev/null || { echo "stress-ng is needed (scripts/debian-test-packages.txt)" >&2; exit 2; }
source "$root/bench/sound_lib.sh"
servers=("$@")
[ "${#servers[@]}" -gt 0 ] || servers=(pipewire pulseaudio)
limit_s=75
HOG_PID=""
trap '[ -z "$HOG_PID" ] || kill "$HOG_PID" 2>/dev/null || true; sound_cleanup; e2e_cleanup' EXIT

start_display
rows=()
for kind in "${servers[@]}"; do
  sound_require "$kind"
  echo "--- $kind"
  sound_server_setup "$kind"
  sound_server_start
  start_listening "$E2E_WORK/$kind.wav"
  before=$(granted_latency)
  chrt -f 95 stress-ng --cpu 2 --cpu-load 60 --timeout ${limit_s}s >"$E2E_WORK/stress.log" 2>&1 &
  HOG_PID=$!
  start=$SECONDS
  line=""
  while [ $((SECONDS - start)) -lt "$limit_s" ]; do
    xdotool key v
    line=$(grep -m 1 "dropouts in a minute" "$PIANO_LOG" || true)
    [ -n "$line" ] && break
    sleep 1
  done
  took=$((SECONDS - start))
  kill "$HOG_PID" 2>/dev/null || true
  wait "$HOG_PID" 2>/dev/null || true
  HOG_PID=""
  sleep 1
  after=$(granted_latency)
  lines=$(grep -c "dropouts in a minute" "$PIANO_LOG" || true)
  echo "before: $before; after: $after; ${line:-no step within ${limit_s} s} (after ${took} s; $lines such lines)"
  rows+=("$(printf '%-11s %-20s %-20s %-8s %s' "$kind" "$before" "$after" "${took}s" "${line:-none}")")
  power_off
  record_stop
  sound_server_stop
done

echo
printf '%-11s %-20s %-20s %-8s %s\n' server "latency before" "latency after" "took" "the piano's line"
printf '%s\n' "${rows[@]}"
