#!/usr/bin/env bash
# Typing on the computer keyboard plays the piano: V is middle C (261.6 Hz), "," is G4, and the
# sounding key is lit red on the screen.
source "$(dirname "$0")/lib.sh"
start_display

wav="$E2E_WORK/typing.wav"
start_piano "$wav"
sleep 6  # the chime's last note-offs come five seconds after the start
xdotool windowfocus --sync "$PIANO_WIN"
t_v=$(wav_seconds "$wav")
xdotool key v
sleep 0.3
screenshot_window "$E2E_WORK/v.png"
sleep 0.7
t_comma=$(wav_seconds "$wav")
xdotool key comma
sleep 1

onsets=$(awk -v from="$t_v" '$1 >= from - 0.05' <("$WAV_PROBE" onsets "$wav"))
[ "$(echo "$onsets" | grep -c .)" -ge 2 ] || fail "expected two notes after ${t_v}s, heard: $onsets"
first=$(echo "$onsets" | sed -n 1p)
second=$(awk -v from="$t_comma" '$1 >= from - 0.05' <<<"$onsets" | head -n 1)
[ -n "$second" ] || fail "no note after the comma key at ${t_comma}s"
note_v=$("$WAV_PROBE" new-note "$wav" "$first")
note_comma=$("$WAV_PROBE" new-note "$wav" "$second")
[ "$note_v" = 60 ] || fail "V played MIDI $note_v at ${first}s, expected 60 (261.6 Hz)"
[ "$note_comma" = 67 ] || fail "',' played MIDI $note_comma at ${second}s, expected 67 (G4)"
echo "V sounded middle C at ${first}s, ',' sounded G4 at ${second}s"

# Key 39 (middle C) lies at x 392..408, y 304..424 of the window; its lower face shows red.
pixel=$(convert "$E2E_WORK/v.png" -format '%[pixel:p{400,410}]' info:)
case "$pixel" in
  "srgb(255,0,0)" | "red") echo "key 39 is red on the screen" ;;
  *) fail "key 39 shows $pixel, expected red" ;;
esac
echo PASS
