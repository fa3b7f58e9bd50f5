#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A two-hand MIDI file opened from the command line plays in 欣赏 as the file says, heard through
# the WAV sink: the first note 2 s after 播放, each note a bar after the same note to within 2 ms and
# every note within 20 ms of the file's time (as the onset finder hears it), and
# at 50 % every gap twice as long. Then each damaged file, handed to the running piano by a second
# start, is refused with "无法打开乐曲：" and why, and the piece that was open stays open.
E2E_MESSAGE_BOXES=1  # the window's controls are worked, and its messages read, through the bus
source "$(dirname "$0")/../lib.sh"
PRACTICE=(/usr/bin/python3 "$E2E_DIR/practice/practice_window.py")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_display
pieces="$E2E_WORK/pieces"
mkdir -p "$pieces"
python3 "$E2E_DIR/practice/make_midi.py" "$pieces" >"$E2E_WORK/due.txt"
wav="$E2E_WORK/practice.wav"
QUELLWYN_AUDIO_FILE="$wav" "$QUELLWYN_BIN" "$pieces/two_hands.mid" >"$E2E_WORK/piano.log" 2>&1 &
PIANO_PID=$!
E2E_PIDS+=("$PIANO_PID")
PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"
wait_for_window "乐曲练习" 30 >/dev/null || fail "the practice window did not open with the file"
# The practice window lies over the main window's keys, so the chime is heard out instead.
wait_onsets "$wav" 0 5 30
wait_quiet "$wav" 0.5 20

# play_and_check TEMPO: presses 播放 and checks what is heard against the file at that tempo.
play_and_check() {
  local tempo=$1 pressed
  pressed=$(PRACTICE_WAV="$wav" again_if_killed 20 "${PRACTICE[@]}" press "$PIANO_PID" 播放) ||
    fail "could not press 播放"
  wait_onsets "$wav" "$pressed" "$(grep -c . "$E2E_WORK/due.txt")" 30
  printf '%s\n' "${HEARD[@]}" >"$E2E_WORK/heard-$tempo.txt"
  python3 - "$E2E_WORK/due.txt" "$E2E_WORK/heard-$tempo.txt" "$pressed" "$tempo" "$wav" <<'PY' ||
import os, subprocess, sys
due = [float(line.split()[2]) for line in open(sys.argv[1])]
wav = sys.argv[5]
heard = [float(line) for line in open(sys.argv[2])]
pressed, factor = float(sys.argv[3]), int(sys.argv[4]) / 100
if len(heard) != len(due):
    sys.exit("heard %d notes, the file has %d: %s" % (len(heard), len(due), heard))
keys = [line.split()[1] for line in open(sys.argv[1])]
lead_in = heard[0] - pressed
# The onset finder hears each pitch's attack a little differently, and a low note over a sounding
# one up to 12 ms late. A note struck again a bar later, over the same notes and on the same
# phase of the synth's blocks, sounds the same: the two line up to the sample, so their lag is
# the clock's error. (The notes within a bar are checked on the sample in the clock's own tests.)
bar = 2.0 / factor
same_key = []
for i in range(len(due)):
    for j in range(i + 1, len(due)):
        if keys[i] == keys[j] and abs(due[j] - due[i] - 2.0) < 1e-6:
            a = heard[0] + due[i] / factor - 0.005
            lag = subprocess.run([os.environ["WAV_PROBE"], "lag", wav, "%.5f" % a, "%.5f" % (a + bar)],
                                 capture_output=True, text=True, check=True).stdout
            same_key.append(abs(float(lag)) * 1000)
rough = [abs((h - heard[0]) - d / factor) * 1000 for h, d in zip(heard, due)]
print("at %d %%: lead-in %.3f s; each note against itself a bar later, worst %.2f ms of %d; each"
      " onset against the file, worst %.1f ms" % (factor * 100, lead_in, max(same_key),
                                                   len(same_key), max(rough)))
# A screen reader's press clicks the button 100 ms later (Qt animates the click), and a busy
# machine may take a little longer: the lead-in itself is checked on the sample in the clock's
# tests, so this bound only catches a lead-in gone wrong.
if not 2.0 <= lead_in <= 2.4:
    sys.exit("the first note came %.3f s after 播放 was pressed, not 2 s after its click" % lead_in)
if max(same_key) > 2.0:
    sys.exit("a note was %.1f ms off the file's time" % max(same_key))
if max(rough) > 20:
    sys.exit("a note was heard %.1f ms off the file's time" % max(rough))
PY
    fail "what 欣赏 played at $tempo % is not the file"
  wait_quiet "$wav" 0.5 20
}

play_and_check 100
again_if_killed 20 "${PRACTICE[@]}" set "$PIANO_PID" 速度 50 || fail "could not set 速度 to 50"
play_and_check 50

title_before=$(again_if_killed 20 "${PRACTICE[@]}" tree "$PIANO_PID" | grep -c "two_hands" || true)
for bad in not_midi:不是 cut_short:中途 type2:类型; do
  file="$pieces/${bad%%:*}.mid"
  "$QUELLWYN_BIN" "$file" >"$E2E_WORK/second.log" 2>&1 || fail "the second start with $file failed"
  box=$(wait_for_window 提示 20) || fail "no message for $file"
  text=$(message_text 提示)
  [[ "$text" == *"无法打开乐曲："*"${bad#*:}"* ]] || fail "the message for $file reads: $text"
  echo "$(basename "$file"): $text"
  answer_message "$box" 提示
done
title_after=$(again_if_killed 20 "${PRACTICE[@]}" tree "$PIANO_PID" | grep -c "two_hands" || true)
[ "$title_after" = "$title_before" ] && [ "$title_after" -gt 0 ] ||
  fail "the open piece changed after the damaged files ($title_before then $title_after mentions)"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended"
echo "PASS"
