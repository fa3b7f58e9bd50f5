#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A piece opened from MusicXML, shown on the grand staff and played in 跟弹 with 右手 from the
# computer keyboard: the notes played on time turn green on the staff, the ones left out red, and
# the left hand (the program's) stays black, as a screenshot of the window shows.
E2E_MESSAGE_BOXES=1
source "$(dirname "$0")/../lib.sh"
PRACTICE=(/usr/bin/python3 "$E2E_DIR/practice/practice_window.py")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
practice() { again_if_killed 20 "${PRACTICE[@]}" "$1" "$PIANO_PID" "${@:2}" || fail "could not $1 ${*:2}"; }

start_display
score="$E2E_WORK/两小节.musicxml"
# Two bars: C D E F twice in the right hand, a whole C3 a bar in the left, at 120 a minute.
note() { echo "<note><pitch><step>$1</step><octave>$2</octave></pitch><duration>$3</duration><voice>$4</voice><type>$5</type><staff>$6</staff></note>"; }
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<score-partwise version="4.0"><work><work-title>两小节</work-title></work>'
  echo '<part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list><part id="P1">'
  for bar in 1 2; do
    echo "<measure number=\"$bar\">"
    [ "$bar" = 1 ] && echo '<attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves><clef number="1"><sign>G</sign><line>2</line></clef><clef number="2"><sign>F</sign><line>4</line></clef></attributes><sound tempo="120"/>'
    for step in C D E F; do note "$step" 4 1 1 quarter 1; done
    echo '<backup><duration>4</duration></backup>'
    note C 3 4 5 whole 2
    echo '</measure>'
  done
  echo '</part></score-partwise>'
} >"$score"

wav="$E2E_WORK/practice.wav"
QUELLWYN_AUDIO_FILE="$wav" "$QUELLWYN_BIN" "$score" >"$E2E_WORK/piano.log" 2>&1 &
PIANO_PID=$!
E2E_PIDS+=("$PIANO_PID")
PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"
PRACTICE_WIN=$(wait_for_window "乐曲练习" 30) || fail "the practice window did not open with the file"
wait_onsets "$wav" 0 5 30
wait_quiet "$wav" 0.5 20

practice press 五线谱
practice press 跟弹
practice press 右手
focus_window "$PRACTICE_WIN"
# The first bar on the beat (V B N M: C4 D4 E4 F4), the second left out.
practice play 播放 2.0 0.5 v b n m
wait_quiet "$wav" 1.0 20
score_text=$(practice named "准确率" 15)
counts=$(practice named "准时" 15)
echo "跟弹 on the staff, the first bar played: $score_text; $counts"
[[ "$counts" == *"漏弹 4"* ]] || fail "the second bar's four notes were not all 漏弹: $counts"

shot="$E2E_WORK/staff_colours.png"
import -window "$PRACTICE_WIN" "$shot" || fail "no screenshot of the practice window"
[ -n "${E2E_KEEP_SHOT:-}" ] && cp "$shot" "$E2E_KEEP_SHOT"
# Green and red ink, by columns right of the song column (whose score strip is coloured too): the
# played bar's heads left of the missed bar's, four of each.
convert "$shot" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pixels = parts[4]
def columns(test):
    cols = set()
    for y in range(h):
        row = pixels[3 * w * y: 3 * w * (y + 1)]
        for x in range(300, w):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if test(r, g, b): cols.add(x)
    return sorted(cols)
def groups(cols):
    out = []
    for x in cols:
        if out and x - out[-1][-1] <= 2: out[-1].append(x)
        else: out.append([x])
    return [g for g in out if len(g) >= 5]
green = groups(columns(lambda r, g, b: g > r + 60 and g > b + 40))
red = groups(columns(lambda r, g, b: r > g + 100 and r > b + 100))
print("green heads at x", [g[0] for g in green], "red heads at x", [g[0] for g in red])
assert len(green) == 4, "not four green heads"
assert len(red) == 4, "not four red heads"
assert green[-1][-1] < red[0][0], "a green head right of a red one"
' || fail "the staff does not show the played notes green and the missed ones red ($shot)"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended"
echo "PASS"
