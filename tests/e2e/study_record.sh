#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The study record as a learner keeps it: three questions of the first set answered with the
# mouse, two of them wrong on purpose, become three lines of the record; the window "学习记录",
# opened from the loudspeaker menu through the accessibility bus, reads them back in its table,
# as a screen reader would; a damaged line is skipped and said once; "多练易错音" stays on.
E2E_MESSAGE_BOXES=1  # the menu, the verdicts and the record's window are read through the bus
source "$(dirname "$0")/lib.sh"
source "$E2E_DIR/menu_lib.sh"
# The lower faces of keys 31, 34 and 39 (E3, G3, C4); white keys are 17 pixels apart.
E3=315,410
G3=349,410
C4=400,410
VERDICT="点击五线谱播放正确音！"

# The picture box (316,1 252x252), as a hash of its pixels.
picture_box() { import -window "$PIANO_WIN" -crop 252x252+316+1 +repage ppm:- 2>/dev/null | md5sum; }
# next_question BEFORE: waits until the picture box shows something other than BEFORE; prints it.
next_question() {
  local now deadline=$((SECONDS + 15))
  while [ "$SECONDS" -le "$deadline" ]; do
    now=$(picture_box)
    [ "$now" != "$1" ] && { echo "$now"; return 0; }
    sleep 0.1
  done
  return 1
}
# answer X,Y: clicks that key and closes the verdict it brings.
answer() {
  local verdict
  click_at "${1%,*}" "${1#*,}"
  verdict=$(wait_for_window "$VERDICT" 10) || fail "no verdict after the key at $1 was clicked"
  focus_window "$verdict"
  xdotool key Escape
  window_gone "$verdict" 10 || fail "the verdict window did not close"
}

start_display
wav="$E2E_WORK/study.wav"
start_piano "$wav"
wait_chime_done "$wav"
record="$XDG_DATA_HOME/Quellwyn/study-log.jsonl"

# The first set asks G3, then E3, then F6: C4 (wrong), E3 (right), C4 (wrong).
shown=$(picture_box)
click_at 158 289
shown=$(next_question "$shown") || fail "the first question set showed no question"
answer "$C4"
shown=$(next_question "$shown") || fail "no second question"
answer "$E3"
next_question "$shown" >/dev/null || fail "no third question"
answer "$C4"
click_at 715 289  # stop the quiz

[ -f "$record" ] || fail "no study record at $record"
python3 - "$record" <<'PY' || fail "the study record is not the three answers given:"$'\n'"$(cat "$record")"
import json, re, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert len(lines) == 3, lines
expected = [(34, 39, False), (31, 31, True), (68, 39, False)]
for line, (asked, answered, right) in zip(lines, expected):
    answer = json.loads(line)
    assert list(answer) == ["time", "set", "asked", "answered", "right", "ms"], line
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z)", answer["time"]), line
    assert (answer["set"], answer["asked"], answer["answered"], answer["right"]) == (0, asked, answered, right), line
    assert 0 < answer["ms"] < 60000, line
PY
echo "three answers, two wrong, recorded:"$'\n'"$(cat "$record")"

# A line cut short (as by a power cut) is skipped when the record is read, and said once.
printf '{"time":"2026-12-' >>"$record"
damage="study: 1 damaged line(s) in the study record skipped"
for round in 1 2; do
  open_menu
  expect_item "学习记录…" "menu item" "enabled,showing"
  click_item "学习记录…"
  table=$(/usr/bin/python3 "$E2E_DIR/a11y_table.py" "$PIANO_PID" "学习记录" 20 2>"$E2E_WORK/table.err") ||
    fail "the window 学习记录 showed no table on the accessibility bus: $(cat "$E2E_WORK/table.err")"
  [ "$round" = 1 ] && { echo "its table, read through the accessibility bus:"; echo "$table"; }
  [ "$(head -n 1 <<<"$table")" = $'音名\t提问次数\t答对次数\t正确率\t平均用时' ] ||
    fail "the table's columns read: $(head -n 1 <<<"$table")"
  # The weakest notes first; the two missed ones have the same share, in either order.
  rows=$(tail -n +2 <<<"$table" | cut -f 1-4)
  [ "$(tail -n 1 <<<"$rows")" = $'E3\t1\t1\t100%' ] &&
    [ "$(head -n 2 <<<"$rows" | sort)" = $'F6\t1\t0\t0%\nG3\t1\t0\t0%' ] ||
    fail "the table's rows read:"$'\n'"$rows"
  tail -n +2 <<<"$table" | cut -f 5 | grep -qvE '^[0-9]+\.[0-9] 秒$' &&
    fail "a time to answer is not in seconds: $(cut -f 5 <<<"$table")"
  [ "$round" = 1 ] && screenshot "$E2E_WORK/study_record_window.png"
  "${MESSAGE_READER[@]}" --press "关闭" "$PIANO_PID" "学习记录" 10 >/dev/null ||
    fail "could not press 关闭 in the window 学习记录"
  window=$(xdotool search --name "^学习记录\$" 2>/dev/null | head -n 1 || true)
  [ -z "$window" ] || window_gone "$window" 10 || fail "the window 学习记录 stayed open"
done
said=$(grep -cxF -- "$damage" "$E2E_WORK/piano.log" || true)
[ "$said" = 1 ] || fail "\"$damage\" was said $said time(s) for two readings, expected once"
echo "read twice through the bus; the damaged line skipped and said once"

# Practice of the weak notes: off at first, on after a click, and kept in the settings.
open_menu
expect_item "多练易错音" "menu item" "enabled,showing"
click_item "多练易错音"
open_menu
expect_item "多练易错音" "menu item" "checked,enabled,showing"
xdotool key Escape
menu_closes "Escape"
grep -qx "practiceWeakNotes=true" "$XDG_DATA_HOME/Quellwyn/settings.ini" ||
  fail "多练易错音 is not kept in settings.ini: $(cat "$XDG_DATA_HOME/Quellwyn/settings.ini")"
echo "多练易错音 switched on through the bus and kept"

click_at 619 232  # power
process_ends "$PIANO_PID" 30 || fail "the power button did not end the program"
