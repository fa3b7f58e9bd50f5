#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Playing along with the two-hand file from the computer keyboard, heard through the WAV sink and
# scored as the learner sees it. 等待 with 右手: nothing of the right hand plays and nothing goes on
# until the right key is down; then the left hand goes on at the song's time. 跟弹 with 右手: keys
# played on time score at least 95 %; playing nothing scores 0 with every note 漏弹; each pass is
# one line of song-log.jsonl.
E2E_MESSAGE_BOXES=1
source "$(dirname "$0")/../lib.sh"
PRACTICE=(/usr/bin/python3 "$E2E_DIR/practice/practice_window.py")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# practice COMMAND ARGS...: practice_window.py on the piano, failing the script when it fails.
practice() { again_if_killed 20 "${PRACTICE[@]}" "$1" "$PIANO_PID" "${@:2}" || fail "could not $1 ${*:2}"; }

start_display
pieces="$E2E_WORK/pieces"
mkdir -p "$pieces"
python3 "$E2E_DIR/practice/make_midi.py" "$pieces" >/dev/null
wav="$E2E_WORK/practice.wav"
QUELLWYN_AUDIO_FILE="$wav" "$QUELLWYN_BIN" "$pieces/two_hands.mid" >"$E2E_WORK/piano.log" 2>&1 &
PIANO_PID=$!
E2E_PIDS+=("$PIANO_PID")
PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"
PRACTICE_WIN=$(wait_for_window "乐曲练习" 30) || fail "the practice window did not open with the file"
# The practice window lies over the main window's keys, so the chime is heard out instead.
wait_onsets "$wav" 0 5 30
wait_quiet "$wav" 0.5 20
log="$XDG_DATA_HOME/Quellwyn/song-log.jsonl"

# --- 等待, 右手: the right hand's C4 is awaited; the left hand's C3 comes 0.25 s after it.
practice press 等待
practice press 右手
pressed=$(wav_seconds "$wav")
practice press 播放
wav_after "$wav" "$(awk -v p="$pressed" 'BEGIN { print p + 3.5 }')" 20
heard=$(onsets_from "$wav" "$pressed" | grep -c . || true)
[ "$heard" = 0 ] || fail "$heard notes played before the awaited key"
focus_window "$PRACTICE_WIN"
struck=$(wav_seconds "$wav")
xdotool key v
wait_onsets "$wav" "$struck" 1 10
at=${HEARD[0]}
wav_after "$wav" "$(awk -v s="$at" 'BEGIN { print s + 2.2 }')" 20
# at SECONDS FROM TO: the pitch heard from FROM to TO seconds after the key was heard.
pitch_after() {
  "$WAV_PROBE" pitch "$wav" "$(awk -v t="$at" -v d="$1" 'BEGIN { print t + d }')" \
    "$(awk -v t="$at" -v d="$2" 'BEGIN { print t + d }')" || echo 0
}
# The key's own C4 alone at first; the left hand's C3 from 0.25 s, which the onset finder cannot
# tell from under the key's louder note, so its pitch says it.
own=$(pitch_after 0.05 0.2)
low=$(pitch_after 0.3 0.45)
awk -v p="$own" 'BEGIN { exit !(p > 255 && p < 268) }' || fail "after C4 was struck, ${own} Hz was heard, not C4"
awk -v p="$low" 'BEGIN { exit !(p > 127 && p < 134) }' ||
  fail "0.3 s after C4, ${low} Hz was heard, not the left hand's C3"
# Then it waits before D4: nothing new until it is played.
later=$(onsets_from "$wav" "$(awk -v t="$at" 'BEGIN { print t + 0.6 }')" "$(awk -v t="$at" 'BEGIN { print t + 2.0 }')" | grep -c . || true)
[ "$later" = 0 ] || fail "$later notes came while D4 was awaited"
echo "等待: silent until C4; then C4 at ${own} Hz, the left hand's C3 at ${low} Hz, and silence before D4"
practice press 暂停

# --- 跟弹, 右手: C4 D4 E4 F4 C4 D4 E4 F4 on the beat (V B N M V B N M), the first 2 s after 播放.
practice press 跟弹
practice press 从头开始
focus_window "$PRACTICE_WIN"
practice play 播放 2.1 0.5 v b n m v b n m
wait_quiet "$wav" 1.0 20
score=$(practice named "准确率" 15)
counts=$(practice named "准时" 15)
echo "跟弹, played on time: $score; $counts"
percent=${score//[!0-9]/}
[ "${percent:-0}" -ge 95 ] || fail "playing on time scored $score ($counts)"

# --- The same, playing nothing: every note 漏弹.
practice press 从头开始
practice press 播放
wav_after "$wav" "$(awk -v t="$(wav_seconds "$wav")" 'BEGIN { print t + 6.5 }')" 30
score=$(practice named "准确率" 15)
counts=$(practice named "准时" 15)
echo "跟弹, played nothing: $score; $counts"
[ "$score" = "准确率 0%" ] || fail "playing nothing scored $score"
[[ "$counts" == *"漏弹 8"* ]] || fail "playing nothing gave $counts, not 8 漏弹"

# Two passes of 跟弹 recorded (等待 was paused, so it ended no pass).
python3 - "$log" <<'PY' || fail "the song log is not the two passes:"$'\n'"$(cat "$log" 2>/dev/null)"
import json, sys
passes = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert [p["mode"] for p in passes] == ["follow", "follow"], passes
assert all(p["hand"] == "right" and p["notes"] == 8 and p["song"].endswith("two_hands.mid") for p in passes), passes
assert passes[0]["accuracy"] >= 0.95 and passes[1]["accuracy"] == 0 and passes[1]["missed"] == 8, passes
PY
kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended"
echo "PASS"
