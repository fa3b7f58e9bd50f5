#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A tune typed with pauses is recorded, saved, and played back in the same rhythm.
source "$(dirname "$0")/lib.sh"
start_display

wav="$E2E_WORK/record.wav"
start_piano "$wav"
wait_chime_done "$wav"
focus_window

# The chime has rung out, so every note from here on is the tune's. X hands the click and the keys
# to the piano in order: the recording has begun before the first key.
t_record=$(wav_seconds "$wav")
click_at 266 174  # Record
tune=(v n comma n v b m)
pauses=(0.40 0.25 0.60 0.30 0.45 0.35 0)
for i in "${!tune[@]}"; do
  xdotool key "${tune[$i]}"
  sleep "${pauses[$i]}"
done
sleep 0.5  # the last note is held a moment before the stop
click_at 266 174  # Stop and save
saved=""
for _ in $(seq 200); do
  [ -s "$XDG_DATA_HOME/Quellwyn/Music.Dat" ] && saved=1 && break
  sleep 0.1
done
[ -n "$saved" ] || fail "no recording file was saved"
# Every tune note has been heard before the playback's first comes.
wait_onsets "$wav" "$t_record" "${#tune[@]}"
t_play=$(wav_seconds "$wav")
click_at 619 174  # Play
wait_onsets "$wav" "$t_play" "${#tune[@]}" 30
# A second more of listening, past the last note, so that a note too many would be heard too.
wav_after "$wav" "$(awk -v t="${HEARD[-1]}" 'BEGIN { print t + 1 }')"

"$WAV_PROBE" onsets "$wav" >"$E2E_WORK/onsets.txt"
mapfile -t recorded < <(awk -v a="$t_record" -v b="$t_play" '$1 >= a && $1 < b' "$E2E_WORK/onsets.txt")
mapfile -t played < <(awk -v a="$t_play" '$1 >= a' "$E2E_WORK/onsets.txt")
n=${#tune[@]}
[ "${#recorded[@]}" -eq "$n" ] || fail "heard ${#recorded[@]} notes while recording, expected $n: ${recorded[*]}"
[ "${#played[@]}" -eq "$n" ] || fail "heard ${#played[@]} notes in playback, expected $n: ${played[*]}"

# Each gap between notes in playback matches the gap that was played, within 15 ms (a key
# event's trip through X, the onset finder's 1 ms steps and one 64-sample audio block).
worst=0
for ((i = 1; i < n; i++)); do
  err=$(awk -v r0="${recorded[i - 1]}" -v r1="${recorded[i]}" -v p0="${played[i - 1]}" -v p1="${played[i]}" \
    'BEGIN { d = (p1 - p0) - (r1 - r0); if (d < 0) d = -d; printf "%.4f", d }')
  awk -v e="$err" 'BEGIN { exit !(e > 0.015) }' && fail "gap $i differs by ${err}s (recorded ${recorded[*]}, played ${played[*]})"
  worst=$(awk -v a="$worst" -v b="$err" 'BEGIN { print (b > a ? b : a) }')
done
for i in 0 3 6; do
  note=$("$WAV_PROBE" new-note "$wav" "${played[$i]}")
  want=$(printf '%s\n' 60 64 67 64 60 62 65 | sed -n "$((i + 1))p")
  [ "$note" = "$want" ] || fail "playback note $i is MIDI $note, expected $want"
done
echo "rhythm kept: worst gap error ${worst}s over $((n - 1)) gaps"
echo PASS
