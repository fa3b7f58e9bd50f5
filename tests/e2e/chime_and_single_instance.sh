#!/usr/bin/env bash
# The piano greets with C4 E4 G4 E4 C4, and a second start is turned away with a message.
source "$(dirname "$0")/lib.sh"
start_display

wav="$E2E_WORK/chime.wav"
start_piano "$wav"
sleep 4

first=$("$WAV_PROBE" first-sound "$wav") || fail "no sound in the first four seconds"
expected=(60 64 67 64 60)
for k in 0 1 2 3 4; do
  at=$(awk -v f="$first" -v k="$k" 'BEGIN { printf "%.3f", f + 0.5 * k }')
  got=$("$WAV_PROBE" new-note "$wav" "$at")
  [ "$got" = "${expected[$k]}" ] || fail "chime note $k at ${at}s is MIDI $got, expected ${expected[$k]}"
done
echo "chime heard: ${expected[*]} from ${first}s on"

# A second copy shows the message and ends once it is answered; the first plays on.
"$QUELLWYN_BIN" >"$E2E_WORK/second.log" 2>&1 &
second=$!
E2E_PIDS+=("$second")
box=$(wait_for_window "提示" 20) || fail "the second copy showed no message"
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the second copy did not end after its message"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the first copy ended too"
echo "second start turned away"

# The power button ends the program.
click_at 619 232
for _ in $(seq 50); do kill -0 "$PIANO_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PIANO_PID" 2>/dev/null && fail "the power button did not end the program"
echo "PASS"
