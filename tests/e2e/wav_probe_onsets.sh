#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The probe hears every note of a quick tune, each struck while the one before still sounds, at
# the time it was played: the piano's own sound, rendered by its export from a saved take.
source "$(dirname "$0")/lib.sh"
: "${TAKE_WRITER:?path of take_writer}"
take="$XDG_DATA_HOME/Quellwyn/Music.Dat"
# C E G E C D F G A, the first at 0.25 s and then one every 250 or 200 ms; each stops the one
# before, as a key typed after another does.
keys=(39 43 46 43 39 41 44 46 48)
gaps=(250 250 250 250 250 250 200 200 200)
text=""
at=0
times=()
for i in "${!keys[@]}"; do
  text+="${gaps[$i]}-${keys[$i]}-"
  at=$((at + gaps[i]))
  times+=("$at")
done
"$TAKE_WRITER" "$take" "${text}END"
env -u DISPLAY "$QUELLWYN_BIN" --export-audio "$E2E_WORK/tune.wav" 2>"$E2E_WORK/export.log" ||
  fail "the export ended with $?"

mapfile -t heard < <("$WAV_PROBE" onsets "$E2E_WORK/tune.wav")
[ "${#heard[@]}" -eq "${#keys[@]}" ] ||
  fail "heard ${#heard[@]} notes, expected ${#keys[@]}: ${heard[*]} (played at ${times[*]} ms)"
for i in "${!keys[@]}"; do
  awk -v a="${heard[$i]}" -v b="${times[$i]}" 'BEGIN { d = a - b / 1000; exit !(d > 0.010 || d < -0.010) }' &&
    fail "note $i heard at ${heard[$i]}s, played at ${times[$i]} ms"
done
echo "heard all ${#keys[@]} notes at ${heard[*]}"
echo PASS
