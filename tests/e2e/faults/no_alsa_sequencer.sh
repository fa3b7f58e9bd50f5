#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No ALSA sequencer: no ports and no message; the piano starts, and the device menu a right
# click on a loudspeaker opens holds the built-in synthesizer as its only output, then the five
# options (全键盘弹奏, 导出录音…, 乐曲练习…, 学习记录…, 多练易错音); the MIDI inputs' heading and its
# "none found" line are grey, not entries.
source "$(dirname "$0")/fault_lib.sh"
[ -e /dev/snd/seq ] && { echo "SKIP: this machine has an ALSA sequencer (/dev/snd/seq)"; exit 77; }
start_display

launch_with_wav "$E2E_WORK/seq.wav"
wait_main_window 30
wait_chime_done "$E2E_WORK/seq.wav"
keeps_running 1
no_message "提示"
no_message "Quellwyn"
grep -qi "rtmidi\|alsa" "$E2E_WORK/piano1.log" && fail "the piano complained about MIDI: $(cat "$E2E_WORK/piano1.log")"

# Right click on the left loudspeaker (window 4..213 × 26..219).
before=$(xdotool search --onlyvisible --pid "$PIANO_PID" 2>/dev/null | sort)
geometry=$(xdotool getwindowgeometry --shell "$PIANO_WIN")
wx=$(sed -n 's/^X=//p' <<<"$geometry")
wy=$(sed -n 's/^Y=//p' <<<"$geometry")
xdotool mousemove $((wx + 108)) $((wy + 120)) click 3
menu=""
for _ in $(seq 50); do
  menu=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$PIANO_PID" 2>/dev/null | sort) | head -n 1)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || fail "no menu opened on a right click on the loudspeaker"

# Rows of the menu that hold dark (text) pixels, as 0 or 1 per row, top to bottom. Each row is
# averaged to one grey value (plain PGM after its three header lines); grey text stays light.
dark_rows() {
  convert "$1" -colorspace Gray -threshold 50% -negate \
    -scale "1x$(identify -format %h "$1")!" -compress none pgm:- |
    awk 'NR > 3 { for (i = 1; i <= NF; i++) print ($i > 0) }'
}
# A menu mapped but not yet painted holds no text: it is judged once it shows some.
lines=0
for _ in $(seq 100); do
  import -window "$menu" "$E2E_WORK/menu.png"
  lines=$(dark_rows "$E2E_WORK/menu.png" | awk '$1 && !was { n++ } { was = $1 } END { print n + 0 }')
  [ "$lines" -gt 0 ] && break
  sleep 0.1
done
size=$(identify -format '%wx%h' "$E2E_WORK/menu.png")
echo "device menu: $size, $lines line(s) of dark text"
[ "$lines" -eq 6 ] ||
  fail "the device menu shows $lines entries, expected the built-in synthesizer and the five options"
# The middle of the first line of text, the synthesizer, in the menu.
entry_y=$(dark_rows "$E2E_WORK/menu.png" | awk '$1 && !first { first = NR } first && !$1 && !last { last = NR - 1 } END { print int((first + last) / 2) - 1 }')

# The first entry is the built-in synthesizer, and it works: choosing it reopens it without a
# message, and V still sounds middle C.
mg=$(xdotool getwindowgeometry --shell "$menu")
mx=$(sed -n 's/^X=//p' <<<"$mg")
my=$(sed -n 's/^Y=//p' <<<"$mg")
mw=$(sed -n 's/^WIDTH=//p' <<<"$mg")
xdotool mousemove $((mx + mw / 2)) $((my + entry_y)) click 1
window_gone "$menu" 10 || fail "the device menu did not close on its entry"
no_message "提示"
focus_window
t_v=$(awk -v t="$(wav_seconds "$E2E_WORK/seq.wav")" 'BEGIN { print t - 0.05 }')
xdotool key v
wait_onsets "$E2E_WORK/seq.wav" "$t_v" 1 20
note=$(first_note "$E2E_WORK/seq.wav" "$t_v")
[ "$note" = 60 ] || fail "V played MIDI $note, expected 60"
echo "no sequencer: one menu entry, no message, V sounds middle C"
power_off
echo PASS
