#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The piano greets with C4 E4 G4 E4 C4, and a second start is turned away with a message.
source "$(dirname "$0")/lib.sh"
start_display

wav="$E2E_WORK/chime.wav"
start_piano "$wav"

wait_onsets "$wav" 0 5 20
onsets=("${HEARD[@]}")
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
box=$(wait_for_window "提示" 30) || fail "the second copy showed no message"
answer_by_keyboard "$box" "$second"
process_ends "$second" 30 || fail "the second copy did not end after its message"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the first copy ended too"
echo "second start turned away"

# The power button ends the program.
click_at 619 232
process_ends "$PIANO_PID" 30 || fail "the power button did not end the program"
echo "PASS"
