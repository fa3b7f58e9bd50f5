#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The full-keyboard mode, switched on through the loudspeaker menu as a screen reader would: with
# the map moved up an octave, Z, C and B held together sound C4, E4 and G4, each until let go,
# with their three keys lit at once; the choice is still on at the next start.
E2E_MESSAGE_BOXES=1  # the menu is read through the accessibility bus
source "$(dirname "$0")/lib.sh"
source "$E2E_DIR/menu_lib.sh"
# The lower faces of keys 39, 43 and 46 (C4, E4, G4); white keys are 17 pixels apart.
C4=400,410
E4=434,410
G4=468,410

start_display
wav="$E2E_WORK/full_keyboard.wav"
start_piano "$wav"
wait_chime_done "$wav"

open_menu
expect_item "全键盘弹奏" "menu item" "enabled,showing"
click_item "全键盘弹奏"
open_menu
expect_item "全键盘弹奏" "menu item" "checked,enabled,showing"
xdotool key Escape
menu_closes "Escape"
echo "switched on through the accessibility bus; the item shows checked"

focus_window
xdotool key Right
t=$(awk -v s="$(wav_seconds "$wav")" 'BEGIN { print s - 0.05 }')
xdotool keydown z
sleep 0.4
xdotool keydown c
sleep 0.4
xdotool keydown b
for key in "$C4" "$E4" "$G4"; do
  pixel=$(wait_key_colour "$key" red) || fail "with Z, C and B held, the key at $key shows $pixel, expected red"
done
wait_onsets "$wav" "$t" 3
notes=()
for onset in "${HEARD[@]:0:3}"; do notes+=("$("$WAV_PROBE" new-note "$wav" "$onset")"); done
[ "${notes[*]}" = "60 64 67" ] || fail "Z, C and B held sounded MIDI ${notes[*]}, expected 60 64 67"
screenshot "$E2E_WORK/full_keyboard_chord.png"
xdotool keyup c
pixel=$(wait_key_colour "$E4" white) || fail "E4 let go shows $pixel, expected white"
for key in "$C4" "$G4"; do
  pixel=$(wait_key_colour "$key" red 1) || fail "C4 and G4 still held, but the key at $key shows $pixel"
done
xdotool keyup z keyup b
for key in "$C4" "$G4"; do
  pixel=$(wait_key_colour "$key" white) || fail "all let go, the key at $key shows $pixel, expected white"
done
echo "Z C B held: C4 E4 G4 heard at ${HEARD[*]:0:3}s and lit together; each went out when let go"

click_at 619 232  # power
process_ends "$PIANO_PID" 30 || fail "the power button did not end the program"

# The next start, with the same data folder: the mode is still on.
wav2="$E2E_WORK/full_keyboard_again.wav"
start_piano "$wav2"
wait_chime_done "$wav2"
open_menu
expect_item "全键盘弹奏" "menu item" "checked,enabled,showing"
xdotool key Escape
menu_closes "Escape"
focus_window
t=$(awk -v s="$(wav_seconds "$wav2")" 'BEGIN { print s - 0.05 }')
xdotool key q
wait_onsets "$wav2" "$t" 1
note=$("$WAV_PROBE" new-note "$wav2" "${HEARD[0]}")
[ "$note" = 60 ] || fail "after a restart Q sounded MIDI $note, expected 60 (C4)"
echo "after a restart the item is checked and Q plays C4"
echo PASS
