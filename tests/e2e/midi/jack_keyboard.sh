#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A MIDI keyboard on a private JACK server (jackd with its dummy driver). Plugged in while the
# piano runs, it is found; its notes sound at their pitch and velocity and light their keys, even
# while the window's thread is held still; a chord stays lit until each key is let go, a note
# answers the staff quiz, and unplugging it with a key held leaves nothing sounding or lit.
# Plugged in again it is found again; the JACK server's end leaves the piano playing, and a new
# server's keyboard is found.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/midi/jack_lib.sh"

now_minus() { awk -v t="$(wav_seconds "$wav")" -v d="$1" 'BEGIN { print t - d }'; }

# Keys' lower faces: 34 (G3), 39 (C4), 43 (E4), 46 (G4), 51 (C5).
G3=352,410 C4=400,410 E4=432,410 G4=464,410 C5=512,410

start_display
start_jack
wav="$E2E_WORK/midi.wav"
start_piano "$wav"
wait_chime_done "$wav"
plug_in
echo "plugged in: the piano listens to e2e-keyboard:keys"

# One note: its key lights while it is held, and middle C sounds.
t=$(now_minus 0.05)
play 90 3c 64
pixel=$(wait_key_colour "$C4" red) || fail "key 39 shows $pixel while C4 is held, expected red"
wait_onsets "$wav" "$t" 1
note=$("$WAV_PROBE" new-note "$wav" "${HEARD[0]}")
[ "$note" = 60 ] || fail "the keyboard's C4 sounded as MIDI $note"
play 80 3c 00
pixel=$(wait_key_colour "$C4" white) || fail "key 39 shows $pixel after C4 was let go, expected white"
wait_quiet "$wav"
echo "C4 sounded at ${HEARD[0]}s with its key lit, and stopped when let go"

# The window's thread held for 3 s, as a long paint or a slow file read would hold it: a note
# struck meanwhile sounds at once, from the keyboard's own thread, and its key lights once the
# window runs again. Had the note waited for the window, it would sound 2.7 s late.
hold="$E2E_WORK/hold.txt"
/usr/bin/python3 "$E2E_DIR/hold_thread.py" "$PIANO_PID" 3 >"$hold" 2>&1 &
hold_pid=$!
for _ in $(seq 50); do grep -q held "$hold" && break; sleep 0.1; done
grep -q held "$hold" || fail "the window's thread could not be held: $(cat "$hold")"
sleep 0.3
t=$(now_minus 0.05)
play 90 3c 64
wait_onsets "$wav" "$t" 1
lag=$(awk -v h="${HEARD[0]}" -v t="$t" 'BEGIN { printf "%.3f", h - t - 0.05 }')
awk -v l="$lag" 'BEGIN { exit !(l < 0.5) }' ||
  fail "with the window's thread held, C4 was heard ${lag}s after the key"
wait "$hold_pid" || fail "the window's thread was not let go: $(cat "$hold")"
pixel=$(wait_key_colour "$C4" red) || fail "key 39 shows $pixel once the window ran again, expected red"
play 80 3c 00
pixel=$(wait_key_colour "$C4" white) || fail "key 39 shows $pixel after C4 was let go, expected white"
wait_quiet "$wav"
echo "with the window's thread held, C4 was heard ${lag}s after the key, and lit once it ran"

# Velocity: the same key struck softly, then hard.
peak_of_note() {
  local t
  t=$(now_minus 0.05)
  play 90 48 "$1"
  wait_onsets "$wav" "$t" 1
  play 80 48 00
  wait_quiet "$wav"
  "$WAV_PROBE" peak "$wav" "${HEARD[0]}" "$(awk -v s="${HEARD[0]}" 'BEGIN { print s + 0.3 }')"
}
soft=$(peak_of_note 1e)
hard=$(peak_of_note 7f)
awk -v s="$soft" -v h="$hard" 'BEGIN { exit !(s < h / 2) }' ||
  fail "velocity 30 peaked at $soft, velocity 127 at $hard: the velocity does not reach the synth"
echo "velocity reaches the synth: peak $soft at 30, $hard at 127"

# A chord: every key lit while held, each painted back on its own note-off.
play 90 40 64
play 90 43 64
pixel=$(wait_key_colour "$E4" red) || fail "E4 of the chord shows $pixel"
pixel=$(wait_key_colour "$G4" red) || fail "G4 of the chord shows $pixel"
screenshot_window "$E2E_WORK/chord.png"
play 80 40 00
pixel=$(wait_key_colour "$E4" white) || fail "E4 let go shows $pixel"
[ "$(window_pixels "$G4")" = "srgb(255,0,0)" ] || fail "G4, still held, went out with E4"
play 80 43 00
pixel=$(wait_key_colour "$G4" white) || fail "G4 let go shows $pixel"
echo "a chord stayed lit until each key was let go"

# The quiz: the first question of the first set is G3, answered on the keyboard once its staff
# picture shows in the picture box (316,1 252x252).
picture_box() { import -window "$PIANO_WIN" -crop 252x252+316+1 +repage ppm:- 2>/dev/null | md5sum; }
idle_picture=$(picture_box)
# With both cores busy a click on the button once went unanswered for 20 s; one click more
# starts the same set again.
asked=""
for _ in 1 2 3; do
  click_at 158 289  # the first question set
  deadline=$((SECONDS + 8))
  while [ "$SECONDS" -le "$deadline" ]; do
    [ "$(picture_box)" != "$idle_picture" ] && { asked=1; break; }
    sleep 0.1
  done
  [ -n "$asked" ] && break
  echo "no question 8s after a click on the first question set; clicking again"
done
[ -n "$asked" ] || fail "the quiz showed no question after three clicks on its button"
verdict=""
# A note lost on its way (JACK drops a cycle's MIDI for a client that misses the cycle) is
# played again.
for _ in 1 2 3; do
  play 90 37 64
  play 80 37 00
  verdict=$(wait_for_window "点击五线谱播放正确音！" 10) && break
done
[ -n "$verdict" ] || fail "no verdict window after G3 was played on the keyboard"
pixel=$(wait_key_colour "$G3" "srgb(0,255,0)") || fail "the answered key shows $pixel, expected green (right)"
focus_window "$verdict"
xdotool key Escape
window_gone "$verdict" 10 || fail "the verdict window did not close"
click_at 715 289  # stop the quiz
echo "G3 on the keyboard answered the quiz's question right"

# Unplugged with a key held: the key goes out and the sound stops.
play 90 48 64
pixel=$(wait_key_colour "$C5" red) || fail "C5 held shows $pixel"
exec 5>&-
kill "$KEYBOARD_PID"
wait_log "midi in: e2e-keyboard:keys gone"
pixel=$(wait_key_colour "$C5" white) || fail "C5 shows $pixel after the keyboard was unplugged"
wait_quiet "$wav"
echo "unplugged with C5 held: the key went out and the sound stopped"

plug_in
echo "plugged in again: found again"

# The server ends under the piano, which plays on from the computer keyboard.
kill "$JACKD_PID"
wait "$JACKD_PID" 2>/dev/null || true  # its name is free for the next server
wait_log "midi in: e2e-keyboard:keys gone" 2
focus_window
t=$(now_minus 0.05)
xdotool key v
pixel=$(wait_key_colour "$C4" red) || fail "after JACK ended, V lit key 39 $pixel"
wait_onsets "$wav" "$t" 1
echo "JACK ended: the keyboard was dropped and V still plays"

# A new server, and the keyboard on it: found again, and heard.
start_jack
plug_in
t=$(now_minus 0.05)
play 90 3c 64
pixel=$(wait_key_colour "$C4" red) || fail "key 39 shows $pixel while C4 is held on the new server"
wait_onsets "$wav" "$t" 1
play 80 3c 00
echo "JACK started again: the keyboard was found and C4 heard"

click_at 619 232  # power
process_ends "$PIANO_PID" 30 || fail "the power button did not end the program"
wait "$PIANO_PID" || fail "the piano ended with status $? after JACK went away and came back"
echo PASS
