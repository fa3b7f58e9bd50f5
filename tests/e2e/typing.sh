#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Typing on the computer keyboard plays the piano: V is middle C (261.6 Hz), "," is G4, and the
# sounding key is lit red on the screen.
source "$(dirname "$0")/lib.sh"
start_display

wav="$E2E_WORK/typing.wav"
start_piano "$wav"
# The chime's note-offs would end a note played before them, and paint key 39 white.
wait_chime_done "$wav"
focus_window
t_v=$(awk -v t="$(wav_seconds "$wav")" 'BEGIN { print t - 0.05 }')
xdotool key v
# Key 39 (middle C) lies at x 392..408, y 304..424 of the window; its lower face shows red.
pixel=$(wait_key_colour 400,410 red) || fail "key 39 shows $pixel, expected red"
echo "key 39 is red on the screen"
wait_onsets "$wav" "$t_v" 1
first=${HEARD[0]}
# Listened for from just before the comma key, but after V's note.
t_comma=$(awk -v t="$(wav_seconds "$wav")" -v f="$first" 'BEGIN { t -= 0.05; print (t > f + 0.02 ? t : f + 0.02) }')
xdotool key comma
wait_onsets "$wav" "$t_comma" 1
second=${HEARD[0]}
note_v=$("$WAV_PROBE" new-note "$wav" "$first")
note_comma=$("$WAV_PROBE" new-note "$wav" "$second")
[ "$note_v" = 60 ] || fail "V played MIDI $note_v at ${first}s, expected 60 (261.6 Hz)"
[ "$note_comma" = 67 ] || fail "',' played MIDI $note_comma at ${second}s, expected 67 (G4)"
echo "V sounded middle C at ${first}s, ',' sounded G4 at ${second}s"
echo PASS
