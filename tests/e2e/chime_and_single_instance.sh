#!/usr/bin/env bash
# The piano greets with C4 E4 G4 E4 C4, and a second start is turned away with a message.
source "$(dirname "$0")/lib.sh"
start_display

wav="$E2E_WORK/chime.wav"
start_piano "$wav"
sleep 4

mapfile -t onsets < <("$WAV_PROBE" onsets "$wav")
[ "${#onsets[@]}" -ge 5 ] || fail "heard ${#onsets[@]} notes in the first four seconds, expected five: ${onsets[*]}"
expected=(60 64 67 64 60)
for k in 0 1 2 3 4; do
  at=${onsets[$k]}
  got=$("$WAV_PROBE" new-note "$wav" "$at")
  [ "$got" = "${expected[$k]}" ] || fail "chime note $k at ${at}s is MIDI $got, expected ${expected[$k]}"
  if [ "$k" -gt 0 ]; then
    gap=$(awk -v a="${onsets[$k - 1]}" -v b="$at" 'BEGIN { printf "%.3f", b - a }')
    awk -v g="$gap" 'BEGIN { exit !(g < 0.48 || g > 0.52) }' && fail "chime notes $((k - 1)) and $k are ${gap}s apart, expected 0.5s"
  fi
done
echo "chime heard: ${expected[*]} at ${onsets[*]:0:5}"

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
