#!/usr/bin/env bash
# No SoundFont: a message names the Debian package to install; after OK the piano runs, silent.
source "$(dirname "$0")/fault_lib.sh"
start_display

wav="$E2E_WORK/silent.wav"
launch_with_wav "$wav" QUELLWYN_SOUNDFONT=/nonexistent.sf2

box=$(wait_message "提示" 30) || fail "no message about the missing SoundFont"
text=$(message_text "提示")
echo "message: $text"
grep -q "fluid-soundfont-gm" <<<"$text" || fail "the message does not name fluid-soundfont-gm: $text"
answer_message "$box"

wait_main_window 30
no_message "提示"
sleep 6  # the chime would have played by now
[ -s "$wav" ] || fail "the audio stream is not running: no WAV written"
louder_than "$(wav_seconds "$wav")" 4 || fail "only $(wav_seconds "$wav")s of sound were written in 6s"

xdotool windowfocus --sync "$PIANO_WIN"
for key in v comma b; do
  xdotool key "$key"
  sleep 0.3
done
click_at 266 92  # the accompaniment's start: it has no SoundFont either
sleep 2
keeps_running 1
peak=$(peak_since "$wav" 0)
louder_than "$peak" 0.0001 && fail "the piano sounded without a SoundFont (peak $peak)"
echo "the chime, three keys and the accompaniment stayed silent over $(wav_seconds "$wav")s (peak $peak)"
power_off
echo PASS
