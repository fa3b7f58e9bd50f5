#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A single-instance lock left behind by a copy that is gone does not block the next start: no
# message, the piano starts and takes the lock over. A live copy's lock still turns a second
# start away, so the lock is not simply ignored.
source "$(dirname "$0")/fault_lib.sh"
start_display
lock="$XDG_RUNTIME_DIR/quellwyn.lock"

# start_past_lock CASE: the piano starts with no message and the lock names it afterwards.
start_past_lock() {
  launch_with_wav "$E2E_WORK/$1.wav"
  for _ in $(seq 300); do
    [ -n "$(windows_named Quellwyn | awk -v s="$MAIN_SIZE" '$2 == s')" ] && break
    no_message "提示"
    kill -0 "$PIANO_PID" 2>/dev/null || fail "[$1] the piano ended at start"
    sleep 0.1
  done
  wait_main_window 1
  keeps_running 1
  no_message "提示"
  [ "$(head -n 1 "$lock")" = "$PIANO_PID" ] || fail "[$1] the lock names $(head -n 1 "$lock"), not the new copy $PIANO_PID"
  echo "[$1] started without a message; the lock is now its own"
}

# A copy killed outright leaves its lock file.
launch_with_wav "$E2E_WORK/killed.wav"
wait_main_window 30
killed=$PIANO_PID
kill -KILL "$killed"
wait_exit 5
[ -f "$lock" ] || fail "the killed copy left no lock file, so this case proves nothing"
[ "$(head -n 1 "$lock")" = "$killed" ] || fail "the lock names $(head -n 1 "$lock"), not the killed copy $killed"
cp "$lock" "$E2E_WORK/left.lock"
start_past_lock "killed copy"

# Control: while this copy runs, a second start is turned away.
running=$PIANO_PID
launch_with_wav "$E2E_WORK/second.wav"
box=$(wait_message "提示" 20) || fail "a second start beside a running copy showed no message"
text=$(message_text "提示")
[ "$text" = "Quellwyn已经启动，请查看！" ] || fail "the second start says \"$text\""
answer_message "$box" "提示"
wait_exit 30
PIANO_PID=$running
kill -0 "$PIANO_PID" 2>/dev/null || fail "the running copy ended"
power_off
[ -e "$lock" ] && fail "the power button left the lock behind"

# A lock written as the program writes it, naming a process that has ended.
true &
dead=$!
wait "$dead"
kill -0 "$dead" 2>/dev/null && fail "process $dead is still there"
sed "1s/.*/$dead/" "$E2E_WORK/left.lock" >"$lock"
start_past_lock "dead pid $dead"
power_off

# The lock names a live process of another program (its number reused after a crash).
sleep 300 &
other=$!
E2E_PIDS+=("$other")
sed "1s/.*/$other/" "$E2E_WORK/left.lock" >"$lock"
start_past_lock "pid $other reused by sleep"
power_off
kill "$other"
echo PASS
