#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A data folder that cannot be written at save: the message says the recording was not saved,
# the piano runs on, and the last saved "Music.Dat" stays byte for byte; once the folder can be
# written again, the next save works.
source "$(dirname "$0")/fault_lib.sh"

# How the folder is made read-only. A folder's permission bits do not stop root, so root marks
# it immutable (chattr +i, where the filesystem has the flag); where it has not, the piano runs
# as "nobody" and the bits do the work. Anyone else is stopped by the bits alone.
method=${QUELLWYN_READONLY_METHOD:-}
if [ -z "$method" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    method=chmod
  else
    probe="$E2E_WORK/immutable-probe"
    mkdir "$probe"
    if chattr +i "$probe" 2>/dev/null; then
      method=chattr
      touch "$probe/x" 2>/dev/null && method=""  # the flag is there but does not hold
      chattr -i "$probe"
    fi
    rmdir "$probe" 2>/dev/null || true
    [ -n "$method" ] || method=nobody
  fi
fi
if [ "$method" = nobody ]; then
  command -v runuser >/dev/null || { echo "SKIP: no chattr +i here and no runuser to drop root"; exit 77; }
  id nobody >/dev/null 2>&1 || { echo "SKIP: no chattr +i here and no user nobody"; exit 77; }
  chmod 755 "$E2E_WORK"
  chown -R nobody "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
fi
echo "read-only by: $method"

lock_folder() {
  case "$method" in
    chattr) chattr +i "$DATA_DIR" ;;
    chmod | nobody) chmod a-w "$DATA_DIR" ;;
  esac
}
unlock_folder() {
  case "$method" in
    chattr) chattr -i "$DATA_DIR" 2>/dev/null || true ;;
    chmod | nobody) chmod u+w "$DATA_DIR" 2>/dev/null || true ;;
  esac
}
trap 'unlock_folder; e2e_cleanup' EXIT
start_display
if [ "$method" = nobody ]; then
  # The piano and the message reader share a session bus of nobody's own.
  as_nobody=(runuser -u nobody -- env "XDG_DATA_HOME=$XDG_DATA_HOME" "XDG_CONFIG_HOME=$XDG_CONFIG_HOME"
    "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" "DISPLAY=$DISPLAY")
  bus=$("${as_nobody[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1)
  E2E_PIDS+=("$(sed -n 2p <<<"$bus")")
  as_nobody+=("DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
  MESSAGE_READER=("${as_nobody[@]}" "${MESSAGE_READER[@]}")
fi

wav="$E2E_WORK/readonly.wav"
: >"$wav"
[ "$method" = nobody ] && chown nobody "$wav"
if [ "$method" = nobody ]; then
  "${as_nobody[@]}" "QUELLWYN_AUDIO_FILE=$wav" "$QUELLWYN_BIN" >"$E2E_WORK/piano.log" 2>&1 &
  PIANO_PID=$!
  E2E_PIDS+=("$PIANO_PID")
  for _ in $(seq 50); do
    APP_PID=$(pgrep -P "$PIANO_PID" | head -n 1 || true)
    [ -n "$APP_PID" ] && break
    sleep 0.1
  done
  E2E_PIDS+=("$APP_PID")
else
  launch_with_wav "$wav"
fi
wait_main_window 30
wait_chime_done "$wav"

record v  # middle C, saved
wait_changed "$DATA_DIR/Music.Dat" none || fail "the first recording was not saved"
no_message "提示"
cp "$DATA_DIR/Music.Dat" "$E2E_WORK/saved.dat"

lock_folder
if [ "$method" = nobody ]; then
  runuser -u nobody -- touch "$DATA_DIR/probe" 2>/dev/null && fail "the data folder could still be written by nobody"
else
  touch "$DATA_DIR/probe" 2>/dev/null && fail "the data folder could still be written ($method)"
fi

record comma  # G4, cannot be saved
box=$(wait_message "提示" 10) || fail "no message when the recording could not be saved"
text=$(message_text "提示")
echo "message: $text"
[[ "$text" == 录音没有保存* ]] || fail "the message does not say the recording was not saved: $text"
[[ "$text" == *"“$DATA_DIR”"* ]] || fail "the message does not name the folder: $text"
[[ "$text" == *没有写入权限* ]] || fail "the message does not give the reason, no permission to write: $text"
answer_message "$box" "提示"
keeps_running 1
cmp -s "$DATA_DIR/Music.Dat" "$E2E_WORK/saved.dat" || fail "Music.Dat changed though the save failed"
extra=$(find "$DATA_DIR" -mindepth 1 -not -name Dsty.X -not -name Dsgt.X -not -name Music.Dat)
[ -z "$extra" ] || fail "the failed save left files behind: $extra"
echo "the failed save left Music.Dat byte for byte"

# The piano is back to idle: Play plays what the file holds, the first recording's middle C.
t_play=$(wav_seconds "$wav")
click_at 619 174
wait_onsets "$wav" "$t_play" 1 20
note=$(first_note "$wav" "$t_play")
[ "$note" = 60 ] || fail "Play sounded MIDI $note, expected the saved recording's 60"
echo "Play sounds the saved recording (MIDI $note)"

# Writable again: the next recording is saved.
unlock_folder
record b  # D4
wait_changed "$DATA_DIR/Music.Dat" "$E2E_WORK/saved.dat" ||
  fail "the save after the folder was writable again did not change Music.Dat"
no_message "提示"
keeps_running 1
power_off
echo PASS
