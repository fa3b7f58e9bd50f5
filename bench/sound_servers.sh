#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sound servers: the piano on a private PulseAudio and a private PipeWire (each with a null sink
# whose monitor is recorded), measured for
#   - the latency the server grants the piano's stream (PulseAudio: buffer plus sink latency;
#     PipeWire: the graph's quantum while the piano plays),
#   - dropouts (runs of 4 or more frames of exact silence in the monitor) over V held for 10 s,
#     which the X server's key repeat strikes again and again, alone and beside a CPU hog
#     (stress-ng --cpu 2),
#   - the same dropouts for a native reference client on the same server in the same minute
#     (pw-cat --latency=128 on PipeWire, paplay --latency-msec=10 on PulseAudio) playing a tone,
#   - the piano's CPU while idle, from /proc/<pid>/stat: the first 2 s after the chime and 5 s
#     from 20 s of silence on, and whether its stream still runs then (it must, while shown),
#   - the time from the server's return after a kill to V heard again, three times.
# Prints a table at the end.
#   bench/sound_servers.sh [pulseaudio] [pipewire]   (both by default; build first: scripts/build.sh)
# Not part of the test run. Keep the work folder (recordings, logs) with E2E_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v stress-ng >/dev/null || { echo "stress-ng is needed (scripts/debian-test-packages.txt)" >&2; exit 2; }
source "$root/bench/sound_lib.sh"
servers=("$@")
[ "${#servers[@]}" -gt 0 ] || servers=(pulseaudio pipewire)
hold_s=10
restarts=3
ticks_per_s=$(getconf CLK_TCK)
HOG_PID=""

# The hog goes with everything else, even when a step fails.
trap '[ -z "$HOG_PID" ] || kill "$HOG_PID" 2>/dev/null || true; sound_cleanup; e2e_cleanup' EXIT

# cpu_percent SECONDS [PID]: the piano's (or PID's) CPU over that time, in percent of one core.
cpu_ticks() {
  # Fields 14 and 15 (user and system time) counted after the ")" that ends the name.
  sed 's/^.*) //' "/proc/${1:-$PIANO_PID}/stat" | awk '{ print $12 + $13 }'
}
ticks_to_percent() {
  awk -v d="$1" -v t="$ticks_per_s" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / t / s }'
}
cpu_percent() {
  local before after
  before=$(cpu_ticks "${2:-}")
  sleep "$1"
  after=$(cpu_ticks "${2:-}")
  ticks_to_percent $((after - before)) "$1"
}

# idle_beside_reference SECONDS: the piano's CPU while silent and, in the same seconds, that of
# the server's native client playing silence at the latency the piano asks for. Prints
# "PIANO REFERENCE".
idle_beside_reference() {
  local ref piano0 ref0 piano1 ref1
  case "$SOUND_KIND" in
    pipewire)
      [ -f "$E2E_WORK/silence.wav" ] ||
        sox -n -r $SOUND_RATE -c 2 -b 16 "$E2E_WORK/silence.wav" trim 0 $(($1 + 5))
      pw-cat --playback --latency=128 "$E2E_WORK/silence.wav" >>"$E2E_WORK/reference.log" 2>&1 &
      ;;
    pulseaudio)
      pacat --playback --raw --format=s16le --rate=$SOUND_RATE --channels=2 --latency-msec=10 \
        --client-name=quellwyn-reference /dev/zero >>"$E2E_WORK/reference.log" 2>&1 &
      ;;
  esac
  ref=$!
  sleep 1
  piano0=$(cpu_ticks)
  ref0=$(cpu_ticks "$ref")
  sleep "$1"
  piano1=$(cpu_ticks)
  ref1=$(cpu_ticks "$ref")
  kill "$ref" 2>/dev/null || true
  wait "$ref" 2>/dev/null || true
  echo "$(ticks_to_percent $((piano1 - piano0)) "$1") $(ticks_to_percent $((ref1 - ref0)) "$1")"
}

# reference_dropouts: a native client of the server plays a tone for hold_s seconds at the
# latency the piano asks for; prints the dropouts in the monitor while it played.
reference_dropouts() {
  local wav="$E2E_WORK/reference.wav" from to
  [ -f "$E2E_WORK/tone.wav" ] ||
    sox -n -r $SOUND_RATE -c 2 -b 16 "$E2E_WORK/tone.wav" synth "$hold_s" sine 440 gain -10
  record_monitor "$wav"
  wait_recorded 0.3
  from=$(wav_seconds "$wav")
  case "$SOUND_KIND" in
    pipewire) pw-cat --playback --latency=128 "$E2E_WORK/tone.wav" >>"$E2E_WORK/reference.log" 2>&1 ;;
    pulseaudio) paplay --latency-msec=10 "$E2E_WORK/tone.wav" >>"$E2E_WORK/reference.log" 2>&1 ;;
  esac
  to=$(wav_seconds "$wav")
  record_stop
  # The tone's first and last moments meet the stream's start and end: left out.
  "$WAV_PROBE" zero-runs "$wav" "$(awk -v f="$from" 'BEGIN { print f + 0.3 }')" \
    "$(awk -v t="$to" 'BEGIN { print t - 0.3 }')" 4
}

# dropouts_over_hold WAV_NAME: holds V for hold_s seconds and counts the dropouts while it
# sounded.
dropouts_over_hold() {
  local onset
  press_v
  sleep "$hold_s"
  release_v
  onset=$(held_onset)
  "$WAV_PROBE" zero-runs "$RECORD_WAV" "$(awk -v o="$onset" 'BEGIN { print o + 0.005 }')" "$HOLD_UP" 4
}

start_display
rows=()
for kind in "${servers[@]}"; do
  sound_require "$kind"
  echo "--- $kind"
  sound_server_setup "$kind"
  sound_server_start
  start_listening "$E2E_WORK/$kind-idle.wav"
  cpu_first=$(cpu_percent 2)
  sleep 18
  cpu_later=$(cpu_percent 5)
  state=$(stream_state "$PIANO_PID")
  echo "idle CPU: ${cpu_first}% in the first 2 s after the chime, ${cpu_later}% after 20 s of silence (stream $state)"
  read -r cpu_idle cpu_reference < <(idle_beside_reference 20)
  echo "idle CPU over 20 s: piano ${cpu_idle}%, the native client playing silence beside it ${cpu_reference}%"

  press_v
  sleep 0.5
  latency=$(granted_latency)
  release_v
  sleep 1
  case "$kind" in
    pulseaudio) granted="$latency ms" ;;
    pipewire)
      granted=$(awk -v q="${latency% *}" -v r="$SOUND_RATE" 'BEGIN { if (q == "none") print "none"; else printf "%d fr (%.1f ms)", q, 1000 * q / r }')
      ;;
  esac
  echo "granted latency: $granted"

  # What else the machine runs shows in the dropouts: the 1-minute load average beside them.
  load=$(cut -d ' ' -f 1 /proc/loadavg)
  quiet=$(dropouts_over_hold)
  echo "dropouts over ${hold_s} s of V: $quiet"
  sleep 1
  stress-ng --cpu 2 --timeout $((hold_s + 20))s >"$E2E_WORK/stress.log" 2>&1 &
  HOG_PID=$!
  sleep 1
  loaded=$(dropouts_over_hold)
  kill "$HOG_PID" 2>/dev/null || true
  wait "$HOG_PID" 2>/dev/null || true
  HOG_PID=""
  echo "dropouts over ${hold_s} s of V beside stress-ng --cpu 2: $loaded"
  record_stop
  ref_quiet=$(reference_dropouts)
  stress-ng --cpu 2 --timeout $((hold_s + 20))s >"$E2E_WORK/stress.log" 2>&1 &
  HOG_PID=$!
  sleep 1
  ref_loaded=$(reference_dropouts)
  kill "$HOG_PID" 2>/dev/null || true
  wait "$HOG_PID" 2>/dev/null || true
  HOG_PID=""
  echo "reference client's dropouts over ${hold_s} s: $ref_quiet alone, $ref_loaded beside the hog"
  record_monitor "$E2E_WORK/$kind-after.wav"

  back=()
  for n in $(seq "$restarts"); do
    restart_and_listen "$E2E_WORK/$kind-restart$n.wav"
    back+=("${BACK_TO_SOUND:->4}")
    echo "restart $n: V heard ${BACK_TO_SOUND:-not within 4}s after the server came back"
  done
  power_off
  sound_server_stop
  rows+=("$(printf '%-11s %-18s %-6s %-10s %-10s %-12s %-10s %-10s %-12s %-14s %s' "$kind" \
    "$granted" "$load" "$quiet" "$loaded" "$ref_quiet/$ref_loaded" "$cpu_first%" "$cpu_later%" \
    "$cpu_idle/$cpu_reference%" "$state" "${back[*]}")")
done

echo
printf '%-11s %-18s %-6s %-10s %-10s %-12s %-10s %-10s %-12s %-14s %s\n' server "granted latency" \
  load "dropouts" "with hog" "reference" "CPU 0-2s" "CPU 20-25s" "idle/ref" "stream at 20s" \
  "back to sound (s)"
printf '%s\n' "${rows[@]}"
echo "(load: the machine's 1-minute load average before the dropouts were counted; dropouts: runs of >= 4"
echo " frames of exact silence over ${hold_s} s of V held; reference: the same for the native client's"
echo " tone, alone/with hog; CPU: the piano's, % of one core, after the chime; idle/ref: the piano's over"
echo " 20 s of silence beside the native client's playing silence at the same latency in the same seconds)"
