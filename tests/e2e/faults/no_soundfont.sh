#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No SoundFont: a message names the Debian package to install; after 确定 the piano runs, silent.
source "$(dirname "$0")/fault_lib.sh"
start_display

wav="$E2E_WORK/silent.wav"
launch_with_wav "$wav" QUELLWYN_SOUNDFONT=/nonexistent.sf2

box=$(wait_message "提示" 30) || fail "no message about the missing SoundFont"
text=$(message_text "提示")
echo "message: $text"
grep -q "fluid-soundfont-gm" <<<"$text" || fail "the message does not name fluid-soundfont-gm: $text"
answer_message "$box" "提示"

wait_main_window 30
no_message "提示"
wait_chime_done "$wav" silent  # the chime would have sounded by now
[ -s "$wav" ] || fail "the audio stream is not running: no WAV written"
# The stream runs from before the chime's first note, five seconds before its end.
louder_than "$(wav_seconds "$wav")" 4 || fail "only $(wav_seconds "$wav")s of sound were written by the chime's end"

# Each key is seen taken (it lights red) before the next: V is key 39, "," 46, B 41.
focus_window
for pair in v:400,410 comma:464,410 b:416,410; do
  xdotool key "${pair%%:*}"
  shown=$(wait_key_colour "${pair#*:}" red) || fail "key ${pair%%:*} did not light: $shown"
done
t_start=$(wav_seconds "$wav")
click_at 266 92  # the accompaniment's start: it has no SoundFont either
wav_after "$wav" "$(awk -v t="$t_start" 'BEGIN { print t + 2 }')"  # two seconds of its groove
keeps_running 1
peak=$(peak_since "$wav" 0)
louder_than "$peak" 0.0001 && fail "the piano sounded without a SoundFont (peak $peak)"
echo "the chime, three keys and the accompaniment stayed silent over $(wav_seconds "$wav")s (peak $peak)"
power_off
echo PASS
