# SPDX-License-Identifier: GPL-3.0-or-later
# Shared steps of the end-to-end scripts: a private X display, private data folders, the piano
# started with its sound going to a WAV file, and clean-up whatever happens. Every step waits for
# what it needs (a window, a colour on the screen, a note in the WAV), never for a fixed time: the
# machine may be slow, and a sleep long enough for it would be too long everywhere else.
set -euo pipefail
: "${QUELLWYN_BIN:?path of the quellwyn program}"
: "${WAV_PROBE:?path of wav_probe}"

# A script that reads message boxes sets E2E_MESSAGE_BOXES=1 before sourcing this: their text is
# read, and their buttons pressed, through the accessibility bus (X cannot read a label), so the
# script runs on a private session bus of its own. Before anything is made that exec would leak.
if [ -n "${E2E_MESSAGE_BOXES:-}" ] && [ -z "${QUELLWYN_E2E_SESSION_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing" >&2; exit 1; }
  export QUELLWYN_E2E_SESSION_BUS=1
  # The accessibility bus puts its socket in the session's XDG_RUNTIME_DIR, or without one in
  # ~/.cache/at-spi, where another script's bus started meanwhile (a benchmark run beside the
  # tests) takes its place and the readers here can no longer join: the session gets the run
  # folder of this script, made before it.
  QUELLWYN_E2E_WORK=$(mktemp -d /tmp/quellwyn-e2e.XXXXXX)
  export QUELLWYN_E2E_WORK XDG_RUNTIME_DIR="$QUELLWYN_E2E_WORK/run"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  exec dbus-run-session -- bash "$0" "$@"
fi
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A piano whose boxes are read is started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; the others
# without, since the bridge adds work to the interface thread that the timing checks would hear.
MESSAGE_READER=(/usr/bin/python3 "$E2E_DIR/faults/message_text.py")

E2E_WORK=${QUELLWYN_E2E_WORK:-$(mktemp -d /tmp/quellwyn-e2e.XXXXXX)}
unset QUELLWYN_E2E_WORK
export XDG_DATA_HOME="$E2E_WORK/data" XDG_CONFIG_HOME="$E2E_WORK/config" XDG_RUNTIME_DIR="$E2E_WORK/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
E2E_PIDS=()

# e2e_stop PID: asks it to end and waits, five seconds at most.
e2e_stop() {
  kill "$1" 2>/dev/null || return 0
  (sleep 5 && kill -9 "$1") >/dev/null 2>&1 &
  local timer=$!
  wait "$1" 2>/dev/null || true
  kill "$timer" 2>/dev/null || true
}

# The last started ends first, as on a desktop: the piano leaves before its sound and MIDI servers
# end, and a jackd ended while a client leaves can die without freeing its registry slot.
e2e_cleanup() {
  local i
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do e2e_stop "${E2E_PIDS[i]}"; done
  wait 2>/dev/null || true
  if [ -n "${E2E_KEEP:-}" ]; then echo "kept $E2E_WORK"; else rm -rf "$E2E_WORK"; fi
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$E2E_WORK"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

start_display() {
  # Xvfb picks a free display number itself and tells it: no race with other servers starting.
  # Without -noreset it resets whenever its last client leaves, and a program connecting in that
  # moment is refused (seen between two starts of the piano).
  local fifo="$E2E_WORK/display" n
  Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$fifo" >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  for _ in $(seq 100); do
    n=$(cat "$fifo" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] || fail "Xvfb did not start"
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb on :$n does not answer"
  # The accessibility bus is started before the piano, which then joins it as it starts; one
  # started later is noticed only through the piano's event loop, after a message already shows.
  if [ -n "${E2E_MESSAGE_BOXES:-}" ]; then
    dbus-send --session --print-reply --reply-timeout=20000 --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress >/dev/null || fail "the accessibility bus did not start"
  fi
}

# wait_for_window NAME [SECONDS]: prints the window id once a window of that exact title shows.
wait_for_window() {
  local name=$1 id deadline=$((SECONDS + ${2:-20}))
  while [ "$SECONDS" -le "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_piano WAV: starts the piano writing its sound to WAV; sets PIANO_PID and PIANO_WIN.
start_piano() {
  QUELLWYN_AUDIO_FILE="$1" "$QUELLWYN_BIN" >"$E2E_WORK/piano.log" 2>&1 &
  PIANO_PID=$!
  E2E_PIDS+=("$PIANO_PID")
  PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"
}

# focus_window [WINDOW]: gives the keyboard to the window (the piano's by default) and waits until
# X says it has it. Without a window manager nothing else does, and xdotool's own --sync asks for
# the focused window's properties, which fails with BadWindow while the focus is the pointer root.
focus_window() {
  local win=${1:-$PIANO_WIN} deadline=$((SECONDS + 10))
  while [ "$SECONDS" -le "$deadline" ]; do
    xdotool getwindowname "$win" >/dev/null 2>&1 || fail "window $win is gone; it cannot take the keyboard"
    xdotool windowfocus "$win" 2>/dev/null || true
    [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$win" ] && return 0
    sleep 0.1
  done
  fail "window $win did not take the keyboard within 10s"
}

# The position of a control's centre on the screen, from its place in the window.
click_at() {
  local x=$1 y=$2 geometry wx wy
  geometry=$(xdotool getwindowgeometry --shell "$PIANO_WIN")
  wx=$(echo "$geometry" | sed -n 's/^X=//p')
  wy=$(echo "$geometry" | sed -n 's/^Y=//p')
  xdotool mousemove $((wx + x)) $((wy + y)) click 1
}

screenshot() {
  import -window root "$1"
}

screenshot_window() {
  import -window "$PIANO_WIN" "$1"
}

# window_pixels X,Y ...: the colours at those places of the piano window now, one line, as
# ImageMagick writes them ("srgb(255,0,0)").
window_pixels() {
  local format="" point
  for point in "$@"; do format+="%[pixel:p{$point}] "; done
  # A failed grab (the window going) reads as no colour, for the caller's loop to judge.
  import -window "$PIANO_WIN" png:- 2>/dev/null | convert png:- -format "${format% }" info: 2>/dev/null || true
}

# The lower faces of the keys the chime lights: 39 (C4), 43 (E4) and 46 (G4). Any key other
# than these is free of the chime: 41 (D4) lies at 416,410.
CHIME_KEYS=(400,410 432,410 464,410)

# wait_key_colour X,Y COLOUR [SECONDS]: waits until that place of the window shows COLOUR
# ("red", "white", or as window_pixels writes it: "srgb(0,255,0)").
wait_key_colour() {
  local point=$1 want=$2 deadline=$((SECONDS + ${3:-10})) pixel=""
  local -A rgb=([red]="srgb(255,0,0)" [white]="srgb(255,255,255)")
  while [ "$SECONDS" -le "$deadline" ]; do
    pixel=$(window_pixels "$point")
    [ "$pixel" = "${rgb[$want]:-$want}" ] && return 0
    sleep 0.1
  done
  echo "$pixel"
  return 1
}

# Seconds of sound written so far into a WAV being recorded (44-byte header, 48 kHz stereo).
wav_seconds() {
  local bytes
  bytes=$(stat -c %s "$1" 2>/dev/null || echo 44)
  awk -v b="$bytes" 'BEGIN { printf "%.3f", (b - 44) / (48000 * 4) }'
}

# wav_after WAV SECONDS [LIMIT]: waits until the WAV holds that many seconds of sound.
wav_after() {
  local deadline=$((SECONDS + ${3:-20}))
  while [ "$SECONDS" -le "$deadline" ]; do
    awk -v h="$(wav_seconds "$1")" -v t="$2" 'BEGIN { exit !(h >= t) }' && return 0
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended while its sound was awaited"
    sleep 0.1
  done
  fail "the WAV holds only $(wav_seconds "$1")s, not ${2}s, after ${3:-20}s more"
}

# onsets_from WAV FROM [TO]: the onsets heard from FROM (up to TO), one per line.
onsets_from() {
  "$WAV_PROBE" onsets "$1" | awk -v a="$2" -v b="${3:-1e9}" '$1 >= a && $1 < b'
}

# wait_onsets WAV FROM COUNT [SECONDS]: waits until COUNT notes were heard from FROM on, each
# with a fifth of a second of sound after it (what the onset finder and new-note listen to);
# sets HEARD to all such notes heard then.
wait_onsets() {
  local wav=$1 from=$2 count=$3 deadline=$((SECONDS + ${4:-20})) upto
  while :; do
    upto=$(awk -v t="$(wav_seconds "$wav")" 'BEGIN { print t - 0.2 }')
    mapfile -t HEARD < <(onsets_from "$wav" "$from" "$upto")
    [ "${#HEARD[@]}" -ge "$count" ] && return 0
    [ "$SECONDS" -le "$deadline" ] || fail "heard ${#HEARD[@]} notes from ${from}s, expected $count: ${HEARD[*]}"
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended while $count notes were awaited"
    sleep 0.1
  done
}

# wait_quiet WAV [SECONDS_OF_QUIET] [LIMIT]: waits until the last stretch of the WAV is silent
# (peak under 0.002, as the scripts judge silence).
wait_quiet() {
  local wav=$1 quiet=${2:-0.5} deadline=$((SECONDS + ${3:-20})) now peak=""
  while [ "$SECONDS" -le "$deadline" ]; do
    now=$(wav_seconds "$wav")
    if awk -v n="$now" -v q="$quiet" 'BEGIN { exit !(n > q) }'; then
      peak=$("$WAV_PROBE" peak "$wav" "$(awk -v n="$now" -v q="$quiet" 'BEGIN { print n - q }')" "$now")
      awk -v p="$peak" 'BEGIN { exit !(p < 0.002) }' && return 0
    fi
    sleep 0.1
  done
  fail "the sound did not fall silent for ${quiet}s within ${3:-20}s (last peak $peak)"
}

# wait_chime_done WAV [sounding|silent] [SECONDS]: waits until the greeting chime is over and,
# when it sounds, has rung out. Its notes light the keys 39, 43 and 46 one at a time, one of them
# always red from the first note to the note-offs, which paint them all white; so "all white"
# after any red (or after its five notes were heard) is its end. A window that showed only after
# the chime (a message held the start) finds them white with the WAV past the chime's five
# seconds.
wait_chime_done() {
  local wav=$1 mode=${2:-sounding} limit=${3:-30} deadline lit=0 first=1 pixels notes
  deadline=$((SECONDS + limit))
  while :; do
    pixels=$(window_pixels "${CHIME_KEYS[@]}")
    if [[ "$pixels" == *"255,0,0"* || "$pixels" == *red* ]]; then
      lit=1
    elif [ "$pixels" = "srgb(255,255,255) srgb(255,255,255) srgb(255,255,255)" ]; then
      if [ "$lit" = 1 ]; then break; fi
      if [ "$mode" = sounding ]; then
        notes=$("$WAV_PROBE" onsets "$wav" | grep -c . || true)
        [ "$notes" -ge 5 ] && break
      elif [ "$first" = 1 ] && awk -v t="$(wav_seconds "$wav")" 'BEGIN { exit !(t > 5.5) }'; then
        break
      fi
    fi
    first=0
    [ "$SECONDS" -le "$deadline" ] || fail "the chime did not end within ${limit}s (keys 39 43 46: $pixels)"
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended during the chime"
    sleep 0.1
  done
  [ "$mode" = sounding ] && wait_quiet "$wav" 0.5 "$limit"
  return 0
}

# stack_of PID: where the program's interface thread stands, for a failure that looks like a
# hang (a box that cannot be read or closed); nothing where gdb cannot look.
stack_of() {
  command -v gdb >/dev/null || return 0
  kill -0 "$1" 2>/dev/null || return 0
  printf '\n--- interface thread of process %s:\n' "$1"
  timeout 60 gdb -q -nx -batch -p "$1" -ex "bt 16" 2>/dev/null | grep '^#' || true
}

# again_if_killed SECONDS COMMAND...: runs a reader of the accessibility bus, and starts it again
# within SECONDS while it dies of a signal (libatspi aborts it when it cannot join the bus in
# time); returns its status.
again_if_killed() {
  local deadline=$((SECONDS + $1)) status
  shift
  while :; do
    status=0
    "$@" || status=$?
    [ "$status" -gt 128 ] && [ "$SECONDS" -le "$deadline" ] || return "$status"
    sleep 0.2
  done
}

# run_reader [--press BUTTON] PID TITLE: message_text.py with 20 s to find the box; its
# complaints go to message_text.err.
run_reader() {
  again_if_killed 20 "${MESSAGE_READER[@]}" "$@" 20 2>"$E2E_WORK/message_text.err"
}

# message_text TITLE [PID]: the text of the message box of that title the piano shows (its
# process is APP_PID where PIANO_PID is a wrapper that started it).
message_text() {
  local text pid=${2:-${APP_PID:-$PIANO_PID}}
  local status=0
  text=$(run_reader "$pid" "$1") || status=$?
  [ "$status" -eq 0 ] || fail "could not read the message titled \"$1\" (reader status $status):" \
    "$(cat "$E2E_WORK/message_text.err")$(stack_of "$pid")"
  printf '%s\n' "$text"
}

# window_gone WINDOW [SECONDS]: waits until the window is destroyed or unmapped.
window_gone() {
  local deadline=$((SECONDS + ${2:-10}))
  while [ "$SECONDS" -le "$deadline" ]; do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}

# answer_by_keyboard BOX [PID]: Return to the box, once X says it holds the keyboard, and waits
# until it has gone. For scripts without the accessibility bus: a session bus beside the piano
# slows its start (Qt asks it about accessibility on the interface thread), which the chime's
# and the rhythm's timing checks hear.
answer_by_keyboard() {
  local box=$1 pid=${2:-${APP_PID:-$PIANO_PID}}
  focus_window "$box"
  xdotool key Return
  window_gone "$box" 10 || fail "message box $box did not close on Return$(stack_of "$pid")"
}

# answer_message BOX TITLE [PID]: presses the box's 确定 (OK) button through its accessible action
# (no window manager gives a box the keyboard), or clicks it where it stands when the action is
# not there, and waits until the box has gone.
answer_message() {
  local box=$1 title=$2 pid=${3:-${APP_PID:-$PIANO_PID}} at status=0
  at=$(run_reader --press 确定 "$pid" "$title") || status=$?
  case "$status" in
    0) ;;
    3) read -r x y <<<"$at" && xdotool mousemove "$x" "$y" click 1 ;;
    *) fail "could not press 确定 in the message titled \"$title\": $(cat "$E2E_WORK/message_text.err")$(stack_of "$pid")" ;;
  esac
  window_gone "$box" 10 || fail "message box $box (\"$title\") did not close on 确定$(stack_of "$pid")"
}

# process_ends PID [SECONDS]: waits until the process has ended; false if it still runs then.
process_ends() {
  local deadline=$((SECONDS + ${2:-30}))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -le "$deadline" ] || return 1
    sleep 0.1
  done
}
