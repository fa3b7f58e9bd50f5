#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The device menu a right click on a loudspeaker opens, as a screen reader meets it: while it is
# open, the accessibility bus holds it among the piano's top-level objects, with each item's
# name, role and check mark. Clicking the MIDI keyboard's item through its accessible action
# stops the piano listening to that keyboard (its keys no longer light or sound), and the item
# shows unchecked the next time; a second click turns it on again.
E2E_MESSAGE_BOXES=1
source "$(dirname "$0")/lib.sh"
source "$E2E_DIR/midi/jack_lib.sh"
source "$E2E_DIR/menu_lib.sh"
KEYBOARD_ITEM="e2e-keyboard:keys"
C4=400,410  # the lower face of key 39

# key_c4_after_playing: plays C4 on the MIDI keyboard, lets it go, and prints whether key 39
# lit ("lit" or "dark") and how many notes were heard from then on.
key_c4_after_playing() {
  local t lit=dark deadline
  t=$(awk -v s="$(wav_seconds "$wav")" 'BEGIN { print s - 0.05 }')
  play 90 3c 64
  deadline=$((SECONDS + 3))
  while [ "$SECONDS" -le "$deadline" ]; do
    [ "$(window_pixels "$C4")" = "srgb(255,0,0)" ] && { lit=lit; break; }
    sleep 0.1
  done
  play 80 3c 00
  # Sound written after the note, long enough for the onset finder to judge it.
  wav_after "$wav" "$(awk -v s="$t" 'BEGIN { print s + 1.5 }')"
  echo "$lit $(onsets_from "$wav" "$t" | grep -c . || true)"
}

start_display
start_jack
wav="$E2E_WORK/menu.wav"
start_piano "$wav"
wait_chime_done "$wav"
plug_in

# The menu as a screen reader reads it: the synthesizer chosen, the inputs' heading greyed, and
# the keyboard listened to.
open_menu
screenshot "$E2E_WORK/menu_open.png"
echo "menu on the bus:"$'\n'"$MENU_ITEMS"
while IFS='|' read -r name role states; do
  expect_item "$name" "$role" "$states"
done <<EOF
Microsoft MIDI 映射表|menu item|checked,enabled,showing
全键盘弹奏|menu item|enabled,showing
导出录音…|menu item|enabled,showing
学习记录…|menu item|enabled,showing
多练易错音|menu item|enabled,showing
MIDI 键盘（输入）|menu item|showing
$KEYBOARD_ITEM|menu item|checked,enabled,showing
EOF
tree=$("${MENU[@]}" tree "$PIANO_PID" | grep -v '^    ')
grep -qx "  popup menu 'MIDI 设备' \[enabled,showing\]" <<<"$tree" ||
  fail "the open menu is not a named top-level object of the piano:"$'\n'"$tree"

# Off: the keyboard's notes no longer light a key or sound.
click_item "$KEYBOARD_ITEM"
wait_log "midi in: $KEYBOARD_ITEM off"
read -r lit heard < <(key_c4_after_playing)
[ "$lit $heard" = "dark 0" ] ||
  fail "with the keyboard turned off in the menu, its C4 left key 39 $lit and $heard note(s) sounded"
open_menu
expect_item "$KEYBOARD_ITEM" "menu item" "enabled,showing"
echo "turned off through the bus: C4 from the keyboard neither lit nor sounded; the item is unchecked"

# On again: its notes light and sound once more.
click_item "$KEYBOARD_ITEM"
wait_log "midi in: $KEYBOARD_ITEM" 2
# The piano says it listens once it asked; its JACK client joins the graph in the background.
wait_jack_connection
read -r lit heard < <(key_c4_after_playing)
[ "$lit" = lit ] && [ "$heard" -ge 1 ] ||
  fail "with the keyboard turned on again, its C4 left key 39 $lit and $heard note(s) sounded"
open_menu
expect_item "$KEYBOARD_ITEM" "menu item" "checked,enabled,showing"
xdotool key Escape
menu_closes "Escape"
echo "turned on again: C4 lit its key and sounded; the item is checked"

click_at 619 232  # power
process_ends "$PIANO_PID" 30 || fail "the power button did not end the program"
echo PASS
