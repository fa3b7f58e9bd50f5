# SPDX-License-Identifier: GPL-3.0-or-later
# Steps shared by the fault scripts, on top of the end-to-end library: starting the piano with
# a chosen environment, reading and answering its message boxes, and watching it run or end.

E2E_MESSAGE_BOXES=1
FAULTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$FAULTS_DIR/../lib.sh"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

DATA_DIR="$XDG_DATA_HOME/Quellwyn"
MAIN_SIZE="885x433"  # the main window's client area; a message box titled "Quellwyn" is smaller
LAUNCHES=0

# launch [NAME=value ...]: starts the piano with that extra environment and sets PIANO_PID. It
# waits for nothing: a fault may show a message before any window.
launch() {
  LAUNCHES=$((LAUNCHES + 1))
  env "$@" "$QUELLWYN_BIN" >"$E2E_WORK/piano$LAUNCHES.log" 2>&1 &
  PIANO_PID=$!
  E2E_PIDS+=("$PIANO_PID")
}

# launch_with_wav WAV [NAME=value ...]
launch_with_wav() {
  local wav=$1
  shift
  launch QUELLWYN_AUDIO_FILE="$wav" "$@"
}

# The visible windows titled exactly NAME, with their sizes: "id WxH" per line.
windows_named() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
    echo "$id $(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/^ *Geometry: //p')"
  done
}

# wait_main_window [SECONDS]: sets PIANO_WIN once the main window shows; fails if a message
# titled "提示" shows instead, or the program ends.
wait_main_window() {
  local limit=${1:-30} line
  for _ in $(seq $((limit * 10))); do
    line=$(windows_named Quellwyn | awk -v s="$MAIN_SIZE" '$2 == s' | head -n 1)
    if [ -n "$line" ]; then
      PIANO_WIN=${line%% *}
      return 0
    fi
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended before its window showed"
    sleep 0.1
  done
  fail "the main window did not show within ${limit}s"
}

# wait_message TITLE [SECONDS]: prints the id of a message box of that title (not the main
# window) once it shows.
wait_message() {
  local title=$1 limit=${2:-30} line
  for _ in $(seq $((limit * 10))); do
    line=$(windows_named "$title" | awk -v s="$MAIN_SIZE" '$2 != s' | head -n 1)
    if [ -n "$line" ]; then
      echo "${line%% *}"
      return 0
    fi
    kill -0 "$PIANO_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# no_message TITLE: fails if a message box of that title is showing.
no_message() {
  local line
  line=$(windows_named "$1" | awk -v s="$MAIN_SIZE" '$2 != s' | head -n 1)
  [ -z "$line" ] || fail "an unexpected message titled \"$1\" showed: $(message_text "$1")"
}

# keeps_running SECONDS: fails if the piano ends within that time.
keeps_running() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended"
    sleep 0.1
  done
}

# wait_exit [SECONDS]: waits for the piano to end and sets PIANO_STATUS to its exit status.
wait_exit() {
  local limit=${1:-30}
  process_ends "$PIANO_PID" "$limit" || fail "the piano did not end within ${limit}s$(stack_of "$PIANO_PID")"
  PIANO_STATUS=0
  wait "$PIANO_PID" 2>/dev/null || PIANO_STATUS=$?
}

# power_off: the power button ends the piano, with status 0.
power_off() {
  click_at 619 232
  wait_exit 30
  [ "$PIANO_STATUS" -eq 0 ] || fail "the piano ended with status $PIANO_STATUS after the power button"
}

# peak_since WAV FROM_SECONDS: the loudest sample written since then.
peak_since() {
  "$WAV_PROBE" peak "$1" "$2" 1000000
}

# louder_than A B: true when the number A exceeds B.
louder_than() {
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'
}

# record KEY: records one key press and stops, which saves (the save itself is not awaited: a
# caller may expect it to fail). The pauses are the player's: the note lies inside the take.
record() {
  focus_window
  click_at 266 174
  sleep 0.5
  xdotool key "$1"
  sleep 0.5
  click_at 266 174
}

# wait_changed FILE OLD [SECONDS]: waits until FILE exists and differs from the copy OLD (or
# exists, non-empty, when OLD is "none").
wait_changed() {
  local deadline=$((SECONDS + ${3:-20}))
  while [ "$SECONDS" -le "$deadline" ]; do
    if [ -s "$1" ] && { [ "$2" = none ] || ! cmp -s "$1" "$2"; }; then return 0; fi
    kill -0 "${APP_PID:-$PIANO_PID}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# first_note WAV FROM: the MIDI note of the first onset at or after FROM seconds of WAV;
# nothing when nothing sounded.
first_note() {
  local onset
  onset=$(awk -v from="$2" '$1 >= from' <("$WAV_PROBE" onsets "$1") | head -n 1)
  [ -z "$onset" ] || "$WAV_PROBE" new-note "$1" "$onset"
}
