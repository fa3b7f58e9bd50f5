#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The loudspeaker menu as a screen reader meets it, for the scripts that use it (after lib.sh):
# open it, read its items, click one through the accessibility bus. Such a script sets
# E2E_MESSAGE_BOXES=1 before lib.sh, which gives it a bus of its own.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
MENU=(again_if_killed 20 /usr/bin/python3 "$E2E_DIR/popup_menu.py")

# open_menu: right click on the left loudspeaker (window 4..213 x 26..219); waits until the menu
# shows on the bus.
open_menu() {
  local geometry wx wy
  geometry=$(xdotool getwindowgeometry --shell "$PIANO_WIN")
  wx=$(sed -n 's/^X=//p' <<<"$geometry")
  wy=$(sed -n 's/^Y=//p' <<<"$geometry")
  xdotool mousemove $((wx + 108)) $((wy + 120)) click 3
  MENU_ITEMS=$("${MENU[@]}" items "$PIANO_PID" 20 2>"$E2E_WORK/menu.err") ||
    fail "no menu on the accessibility bus after a right click on a loudspeaker:" \
      "$(cat "$E2E_WORK/menu.err")$(stack_of "$PIANO_PID")"
}

# expect_item NAME ROLE STATES: the open menu, as last read, holds that item exactly so.
expect_item() {
  local line
  line=$(awk -F'\t' -v n="$1" '$2 == n' <<<"$MENU_ITEMS")
  [ "$line" = "$2"$'\t'"$1"$'\t'"$3" ] ||
    fail "the menu item \"$1\" reads \"${line:-nothing}\", expected role \"$2\", states \"$3\";" \
      "the menu holds:"$'\n'"$MENU_ITEMS"
}

# menu_closes WHY: waits until no menu shows on the bus (the reader exits 1).
menu_closes() {
  local deadline=$((SECONDS + 10)) status
  while :; do
    status=0
    "${MENU[@]}" items "$PIANO_PID" 0 >/dev/null 2>"$E2E_WORK/menu.err" || status=$?
    [ "$status" -eq 1 ] && return 0
    [ "$status" -eq 0 ] || fail "could not read the menu (status $status): $(cat "$E2E_WORK/menu.err")"
    [ "$SECONDS" -le "$deadline" ] || fail "the menu stayed open after $1"
    sleep 0.1
  done
}

# click_item NAME: clicks it through its accessible action; the menu closes as on a mouse click.
click_item() {
  "${MENU[@]}" click "$PIANO_PID" "$1" 10 2>"$E2E_WORK/menu.err" ||
    fail "could not click \"$1\" through the accessibility bus: $(cat "$E2E_WORK/menu.err")"
  menu_closes "\"$1\" was clicked"
}

