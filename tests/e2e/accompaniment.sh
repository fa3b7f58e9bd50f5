#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The drum rhythm: the data files are installed at the first start, the start button plays the
# groove on its beat grid, the stop button silences it, the faster button raises the tempo, and a
# damaged data file ends the start with a message until it is deleted.
source "$(dirname "$0")/lib.sh"
start_display

data="$XDG_DATA_HOME/Quellwyn"
wav="$E2E_WORK/drums.wav"
start_piano "$wav"

for pair in Dsty.X:DMST Dsgt.X:DMSG; do
  file=${pair%%:*} form=${pair##*:}
  [ -s "$data/$file" ] || fail "the first start did not install $file"
  [ "$(head -c 4 "$data/$file")$(head -c 12 "$data/$file" | tail -c 4)" = "RIFF$form" ] ||
    fail "$file is not a RIFF $form file"
done
echo "data files installed"

wait_chime_done "$wav"  # it ends 5 s after the load, then rings out

# check_grid FROM TO BEAT: the onsets heard between FROM and TO, counted from the first, fall on
# sixteenth notes of a beat of BEAT seconds, mostly an eighth apart. Sets FIRST_HIT, HITS,
# WORST_OFF and EIGHTH_GAP.
check_grid() {
  local from=$1 to=$2 beat=$3 t off
  mapfile -t heard < <("$WAV_PROBE" onsets "$wav" | awk -v a="$from" -v b="$to" '$1 >= a && $1 < b')
  [ "${#heard[@]}" -ge 8 ] || fail "only ${#heard[@]} drum hits between ${from}s and ${to}s: ${heard[*]}"
  FIRST_HIT=${heard[0]} HITS=${#heard[@]} WORST_OFF=0
  # The first hit comes with the click: X, the event loop, one audio buffer, the file's buffer.
  awk -v f="$FIRST_HIT" -v a="$from" 'BEGIN { exit !(f - a > 0.4) }' &&
    fail "the rhythm began at ${FIRST_HIT}s, long after the click at ${from}s"
  # Within 12 ms of the grid: the engine keeps it to one 64-sample block, but the onset finder
  # hears a hit late by several milliseconds when it lands on the ring of the one before.
  for t in "${heard[@]}"; do
    off=$(awk -v t="$t" -v f="$FIRST_HIT" -v s="$beat" \
      'BEGIN { s /= 4; x = (t - f) / s; d = (x - int(x + 0.5)) * s; if (d < 0) d = -d; printf "%.4f", d }')
    awk -v d="$off" 'BEGIN { exit !(d > 0.012) }' &&
      fail "a hit at ${t}s is ${off}s off the sixteenth grid of a ${beat}s beat (hits: ${heard[*]})"
    WORST_OFF=$(awk -v a="$WORST_OFF" -v b="$off" 'BEGIN { print (b > a ? b : a) }')
  done
  # The most common gap between hits is an eighth note.
  local gap
  gap=$(printf '%s\n' "${heard[@]}" | awk 'NR > 1 { n[int(($1 - p) * 100 + 0.5)]++ } { p = $1 }
    END { for (g in n) if (n[g] > best) { best = n[g]; mode = g }; printf "%.2f", mode / 100 }')
  awk -v g="$gap" -v b="$beat" 'BEGIN { d = g - b / 2; exit !(d > 0.006 || d < -0.006) }' &&
    fail "the usual gap between hits is ${gap}s, not an eighth of a ${beat}s beat (hits: ${heard[*]})"
  EIGHTH_GAP=$gap
  return 0
}

silent_between() {
  local peak
  peak=$("$WAV_PROBE" peak "$wav" "$1" "$2")
  awk -v p="$peak" 'BEGIN { exit !(p < 0.002) }' || fail "$3: peak $peak between $1 s and $2 s"
}

t0=$(wav_seconds "$wav")
silent_between "$(awk -v t="$t0" 'BEGIN { print t - 0.5 }')" "$t0" "sound before the start button"

# play_and_stop SECONDS BEAT: start, listen, stop; the hits keep the grid and silence follows.
play_and_stop() {
  local t_play t_stop
  t_play=$(wav_seconds "$wav")  # read before the click: the file may lag the sound a little
  click_at 266 92               # PlayX
  # How long it plays is counted in sound written, which a busy machine cannot shorten.
  wav_after "$wav" "$(awk -v t="$t_play" -v s="$1" 'BEGIN { print t + s }')"
  click_at 619 92  # StopX
  t_stop=$(wav_seconds "$wav")
  wav_after "$wav" "$(awk -v t="$t_stop" 'BEGIN { print t + 1.2 }')"
  check_grid "$t_play" "$t_stop" "$2"
  silent_between "$(awk -v t="$t_stop" 'BEGIN { print t + 0.2 }')" \
    "$(awk -v t="$t_stop" 'BEGIN { print t + 1.0 }')" "still sounding after the stop button"
}

play_and_stop 4.5 0.5
echo "120 bpm: $HITS hits on the sixteenth grid from ${FIRST_HIT}s, usually ${EIGHTH_GAP}s apart, worst ${WORST_OFF}s off; silent after stop"

# Thirty clicks on the faster button: 180 bpm, a beat of 1/3 s.
geometry=$(xdotool getwindowgeometry --shell "$PIANO_WIN")
wx=$(echo "$geometry" | sed -n 's/^X=//p')
wy=$(echo "$geometry" | sed -n 's/^Y=//p')
# X hands the piano these clicks before the start button's, so all of them count first.
xdotool mousemove $((wx + 290)) $((wy + 145)) click --repeat 30 --delay 40 1
play_and_stop 3 0.333333
echo "180 bpm: $HITS hits on the sixteenth grid from ${FIRST_HIT}s, usually ${EIGHTH_GAP}s apart, worst ${WORST_OFF}s off; silent after stop"

# A damaged style file: the start shows what is wrong, and the program ends once it is answered.
click_at 619 232  # power
process_ends "$PIANO_PID" 30 || fail "the power button did not end the program"
printf 'RIFF\x04\x00\x00\x00DMST' >"$data/Dsty.X"
QUELLWYN_AUDIO_FILE="$E2E_WORK/damaged.wav" "$QUELLWYN_BIN" >"$E2E_WORK/damaged.log" 2>&1 &
damaged=$!
E2E_PIDS+=("$damaged")
box=$(wait_for_window Quellwyn 30) || fail "a damaged style file showed no message"
answer_by_keyboard "$box" "$damaged"
process_ends "$damaged" 30 || fail "the program runs on after a damaged style file$(stack_of "$damaged")"
status=0
wait "$damaged" || status=$?
[ "$status" -ne 0 ] || fail "the program ended with status 0 after a failed start"
[ "$(stat -c %s "$data/Dsty.X")" -eq 12 ] || fail "the damaged file was replaced behind the user's back"
echo "damaged style file: message shown, program ended with status $status"

# Deleting it, as the message says, brings it back at the next start.
rm "$data/Dsty.X"
start_piano "$E2E_WORK/again.wav"
[ "$(head -c 12 "$data/Dsty.X" | tail -c 4)" = DMST ] || fail "the deleted style file was not written again"
echo "deleted style file written again at the next start"
echo PASS
