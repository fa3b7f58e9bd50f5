#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The piano under a plain JACK server (jackd with its dummy driver), with no PipeWire or
# PulseAudio to reach: it opens a JACK client of its own and says so on stderr, its ports are
# connected to the playback ports, and V is heard on them as middle C. The server stopped under
# it is reported lost and found again when it returns; a frozen server does not keep the power
# button from ending it. What the piano plays is recorded from its own ports by a second JACK
# client (jack_recorder.py).
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/midi/jack_lib.sh"

PERIOD=128
PORTS=(quellwyn:left quellwyn:right)
PLAYBACK=(system:playback_1 system:playback_2)
RECORD_PID=""

# Nothing but JACK to play through: lib.sh's runtime folder is new, so no PipeWire socket is where
# its clients look; PulseAudio's clients are sent to a socket that does not exist and never start
# a server; no ALSA device and no SDL driver.
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_RUNTIME_PATH QUELLWYN_AUDIO_FILE
export PULSE_SERVER="unix:$E2E_WORK/no-pulse/native"
printf 'autospawn = no\n' >"$E2E_WORK/pulse-client.conf"
export PULSE_CLIENTCONFIG="$E2E_WORK/pulse-client.conf"
: >"$E2E_WORK/asound.conf"
export ALSA_CONFIG_PATH="$E2E_WORK/asound.conf" SDL_AUDIODRIVER=quellwyn-none

record_stop() {
  [ -n "$RECORD_PID" ] || return 0
  kill -TERM "$RECORD_PID" 2>/dev/null || true
  wait "$RECORD_PID" 2>/dev/null || true
  RECORD_PID=""
}

# A frozen server would keep the recorder and the clean-up from ending. Nothing here may fail:
# under set -e a failure would end the trap before the rest of the clean-up.
jack_sound_cleanup() {
  if [ -n "${JACKD_PID:-}" ]; then kill -CONT "$JACKD_PID" 2>/dev/null || true; fi
  record_stop
}
trap 'jack_sound_cleanup; e2e_cleanup; jack_reclaim' EXIT

# record_ports WAV: records the piano's two ports into WAV until record_stop; returns once the
# recorder is connected to them.
record_ports() {
  local deadline=$((SECONDS + 10))
  record_stop
  RECORD_WAV=$1
  /usr/bin/python3 "$E2E_DIR/sound/jack_recorder.py" "$1" "${PORTS[@]}" >"$E2E_WORK/recorder.log" 2>&1 &
  RECORD_PID=$!
  until grep -qx ready "$E2E_WORK/recorder.log"; do
    kill -0 "$RECORD_PID" 2>/dev/null || fail "the recorder of ${PORTS[*]} ended: $(cat "$E2E_WORK/recorder.log")"
    [ "$SECONDS" -le "$deadline" ] || fail "the recorder of ${PORTS[*]} did not start within 10 s"
    sleep 0.1
  done
}

# wait_ports SECONDS: waits until JACK lists the piano's ports.
wait_ports() {
  local deadline=$((SECONDS + $1))
  until jack_lsp 2>/dev/null | grep -qx "${PORTS[0]}"; do
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended before its JACK ports showed"
    [ "$SECONDS" -le "$deadline" ] || fail "JACK listed no ${PORTS[0]} within ${1}s"
    sleep 0.1
  done
}

# check_connected: each of the piano's ports goes to its own playback port, and to no other but
# the recorder's.
check_connected() {
  local i to
  for i in 0 1; do
    to=$(jack_lsp -c "${PORTS[i]}" | awk 'NR > 1 && $1 !~ /^quellwyn-recorder:/ { print $1 }' | paste -sd ' ')
    [ "$to" = "${PLAYBACK[i]}" ] || fail "${PORTS[i]} is connected to \"$to\", expected ${PLAYBACK[i]}"
  done
  echo "connected: ${PORTS[0]} to ${PLAYBACK[0]}, ${PORTS[1]} to ${PLAYBACK[1]}"
}

# audio_line PATTERN SECONDS: prints the first line of the piano's stderr that matches the
# extended pattern, once it shows.
audio_line() {
  local deadline=$((SECONDS + $2)) line
  while :; do
    line=$(grep -E -m 1 "$1" "$E2E_WORK/piano.log" || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    [ "$SECONDS" -le "$deadline" ] || return 1
    sleep 0.1
  done
}

# heard_within FROM SECONDS: whether a note began in the recording from FROM on within SECONDS,
# with a fifth of a second of sound after it as wait_onsets reads them; sets HEARD.
heard_within() {
  local deadline=$((SECONDS + $2)) upto
  while [ "$SECONDS" -le "$deadline" ]; do
    upto=$(awk -v t="$(wav_seconds "$RECORD_WAV")" 'BEGIN { print t - 0.2 }')
    mapfile -t HEARD < <(onsets_from "$RECORD_WAV" "$1" "$upto")
    [ "${#HEARD[@]}" -gt 0 ] && return 0
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended while V was awaited"
    sleep 0.1
  done
  return 1
}

# check_v WHAT: V struck is heard on the piano's ports as middle C, within 10 cents, read as the
# sound scripts read it: from 0.08 s after the onset to 0.55 s, or to just before a next onset at
# least 0.16 s on. A client that misses a cycle leaves its last period in the port, which the
# probe's pitch reads past and its note namer does not. A note that reaches a stream held up for
# more than 50 ms is dropped, as on a busy machine it may be: V is struck again, up to three
# times, and the piano's word on it shown.
check_v() {
  local from onset next to hz cents strikes=0
  focus_window
  from=$(awk -v t="$(wav_seconds "$RECORD_WAV")" 'BEGIN { print t - 0.05 }')
  while :; do
    xdotool key v
    strikes=$((strikes + 1))
    heard_within "$from" 3 && break
    [ "$strikes" -lt 3 ] ||
      fail "$1: V struck $strikes times was never heard; the piano said: $(grep '^audio:' "$E2E_WORK/piano.log" | tail -n 3)"
    echo "$1: V struck was not heard within 3 s; striking it again"
  done
  [ "$strikes" = 1 ] || echo "$1: V heard at the strike $strikes; the piano said: $(grep '^audio:' "$E2E_WORK/piano.log" | tail -n 1)"
  onset=${HEARD[0]}
  wav_after "$RECORD_WAV" "$(awk -v o="$onset" 'BEGIN { print o + 0.6 }')"
  to=$(awk -v o="$onset" 'BEGIN { print o + 0.55 }')
  next=$(onsets_from "$RECORD_WAV" "$(awk -v o="$onset" 'BEGIN { print o + 0.16 }')" | head -n 1)
  [ -n "$next" ] && to=$(awk -v t="$to" -v n="$next" 'BEGIN { n -= 0.03; print (n < t ? n : t) }')
  hz=$("$WAV_PROBE" pitch "$RECORD_WAV" "$(awk -v o="$onset" 'BEGIN { print o + 0.08 }')" "$to") ||
    fail "$1: nothing to read a pitch from after the onset at ${onset}s"
  cents=$(awk -v f="$hz" 'BEGIN { printf "%.1f", 1200 * log(f / 261.6256) / log(2) }')
  awk -v c="$cents" 'BEGIN { exit !(c < -10 || c > 10) }' &&
    fail "$1: V sounded at $hz Hz, $cents cents from middle C"
  echo "$1: V heard from ${onset}s of the recording at $hz Hz ($cents cents from middle C)"
}

# wait_quiet SECONDS: waits until the last 0.2 s of the recording is below -45 dBFS, the level a
# stale note after a stall must stay under.
wait_quiet() {
  local deadline=$((SECONDS + $1)) now
  while :; do
    now=$(wav_seconds "$RECORD_WAV")
    louder_than "$("$WAV_PROBE" peak "$RECORD_WAV" "$(awk -v t="$now" 'BEGIN { print t - 0.2 }')" "$now")" \
      0.005623 || return 0
    [ "$SECONDS" -le "$deadline" ] || fail "the recording was not quiet within ${1}s"
    sleep 0.1
  done
}

# louder_than LEVEL LIMIT: whether LEVEL is above LIMIT.
louder_than() {
  awk -v l="$1" -v m="$2" 'BEGIN { exit !(l > m) }'
}

start_display
start_jack "$PERIOD"
"$QUELLWYN_BIN" >"$E2E_WORK/piano.log" 2>&1 &
PIANO_PID=$!
E2E_PIDS+=("$PIANO_PID")
wait_ports 30
record_ports "$E2E_WORK/start.wav"
PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"

# The first stream opened is JACK's: with PipeWire or PulseAudio in reach it would name them.
line=$(audio_line '^audio: ' 10) || fail "the piano wrote no audio line"
echo "stderr: $line"
[[ "$line" =~ ^audio:\ JACK\ [0-9]+(\.[0-9]+)+,\ $PERIOD\ frames,\ 2\.7\ ms$ ]] ||
  fail "the piano's audio line is \"$line\", expected \"audio: JACK <version>, $PERIOD frames, 2.7 ms\""
check_connected
wait_chime_done "$RECORD_WAV"
check_v "at start"

# The server stalled under the piano: keys struck while jackd is frozen for 2.5 s are never heard
# once it runs again (a note that reaches the audio thread late is dropped), and V right after
# sounds at once. The recorder is a client of the same server, so the recording stops with it.
wait_quiet 10
late_before=$(grep -cE '^audio: [0-9]+ notes came' "$E2E_WORK/piano.log" || true)
at_freeze=$(wav_seconds "$RECORD_WAV")
kill -STOP "$JACKD_PID"
for key in a s d z x c b n; do
  xdotool key "$key"
  sleep 0.2
done
sleep 0.9
kill -CONT "$JACKD_PID"
sleep 1.5
peak=$("$WAV_PROBE" peak "$RECORD_WAV" "$at_freeze" "$(wav_seconds "$RECORD_WAV")")
echo "jackd frozen for 2.5 s with 8 keys struck; the peak from the freeze to 1.5 s after: $peak"
louder_than "$peak" 0.005623 &&
  fail "the recording reaches $peak (above -45 dBFS) after the stall: keys struck while jackd was frozen were heard"
check_v "after the stall"
# The program says so when the next note is sent, that is with V.
for _ in $(seq 50); do
  line=$(grep -E '^audio: [0-9]+ notes came' "$E2E_WORK/piano.log" | sed -n "$((late_before + 1))p")
  [ -n "$line" ] && break
  sleep 0.1
done
[ -n "$line" ] || fail "stderr has no \"audio: <N> notes came <T> s late\" line after the stall"
echo "stderr: $line"

# The server stopped under the piano, and started again.
record_stop
kill "$JACKD_PID"
status=0
wait "$JACKD_PID" || status=$?
# A client that closes while the ending jackd still writes to it kills it with SIGPIPE (141).
[ "$status" = 0 ] || fail "jackd ended with status $status when stopped under the piano"
line=$(audio_line '^audio: lost' 5) || fail "the piano wrote no \"audio: lost\" line after JACK ended"
echo "stderr: $line"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended with its JACK server"
start_jack "$PERIOD"
started=$(date +%s.%N)
line=$(audio_line '^audio: back, ' 15) || fail "the piano did not come back within 15 s of JACK's return"
echo "stderr: $line, $(awk -v s="$started" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }') s after jackd answered"
[[ "$line" == "audio: back, JACK "* ]] || fail "the piano came back through another way: \"$line\""
wait_ports 5
check_connected
record_ports "$E2E_WORK/after-restart.wav"
check_v "after the restart"

# The server frozen: the power button still ends the piano, at once.
record_stop
kill -STOP "$JACKD_PID"
echo "jackd frozen"
start=$(date +%s.%N)
click_at 619 232
process_ends "$PIANO_PID" 10 || fail "the power button did not end the piano within 10 s while JACK was frozen"
took=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
status=0
wait "$PIANO_PID" || status=$?
kill -CONT "$JACKD_PID"
echo "the power button ended the piano in ${took}s with status $status"
# A count, not a verdict: whether the client keeps up depends on what else the machine runs.
grep 'xruns while the piano played' "$E2E_WORK/piano.log" || echo "the piano reported no xruns"
[ "$status" = 0 ] || fail "the piano ended with status $status after the power button"
awk -v t="$took" 'BEGIN { exit !(t > 3) }' && fail "the power button took ${took}s to end the piano, more than 3 s"
echo PASS
