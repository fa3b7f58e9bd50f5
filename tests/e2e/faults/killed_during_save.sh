#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The piano killed (SIGKILL) at each step of saving a recording: "Music.Dat" is always either the
# old recording or the new one, whole, and the next start plays that; a cut-off file is never
# taken as the recording. The save is caught under gdb at the step, then the process is killed.
source "$(dirname "$0")/fault_lib.sh"
command -v gdb >/dev/null || fail "gdb is missing (scripts/debian-test-packages.txt lists it)"
case "$(uname -m)" in
  x86_64) count_register='$rdx' ;;
  aarch64) count_register='$x2' ;;
  *) echo "SKIP: no register table for $(uname -m)"; exit 77 ;;
esac
start_display

# played_note: starts the piano, plays the recording, and sets PLAYED to the MIDI note heard.
played_note() {
  local wav="$E2E_WORK/play$LAUNCHES.wav" t
  launch_with_wav "$wav"
  wait_main_window 30
  wait_chime_done "$wav"
  t=$(wav_seconds "$wav")
  click_at 619 174
  wait_onsets "$wav" "$t" 1 20
  no_message "提示"
  PLAYED=$(first_note "$wav" "$t")
  power_off
}

# The old recording: middle C.
launch_with_wav "$E2E_WORK/first.wav"
wait_main_window 30
record v
wait_changed "$DATA_DIR/Music.Dat" none || fail "the first recording was not saved"
power_off
[ -s "$DATA_DIR/Music.Dat" ] || fail "the first recording was not saved"
cp "$DATA_DIR/Music.Dat" "$E2E_WORK/old.dat"

# Where the save is stopped, the gdb commands that take it there, and what must survive.
cases=(
  "before-write|eval \"break write thread %d\", \$_thread|continue|old"
  "half-written|eval \"break write thread %d\", \$_thread|continue|set var $count_register = $count_register / 2|finish|old"
  "after-rename|eval \"break rename thread %d\", \$_thread|continue|finish|new"
  "before-rename|eval \"break rename thread %d\", \$_thread|continue|old"
)
for c in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$c"
  point=${parts[0]}
  expect=${parts[-1]}
  cp "$E2E_WORK/old.dat" "$DATA_DIR/Music.Dat"
  rm -f "$DATA_DIR"/.Music.Dat.*

  # The piano runs under gdb from its start (a child may be traced where attaching is not
  # allowed), stops inside the save at the step, and is killed there.
  {
    echo "set pagination off"
    echo "set confirm off"
    echo "handle all nostop noprint pass"
    echo "break quellwyn::recording::SaveRecording"
    echo "run"
    for ((i = 1; i < ${#parts[@]} - 1; i++)); do echo "${parts[$i]}"; done
    echo "bt 8"
    echo "python print('piano pid %d' % gdb.selected_inferior().pid)"
    echo "python gdb.execute('shell kill -KILL %d' % gdb.selected_inferior().pid)"
    echo "quit"
  } >"$E2E_WORK/$point.gdb"
  gdb_log="$E2E_WORK/gdb-$point.log"
  QUELLWYN_AUDIO_FILE="$E2E_WORK/$point.wav" gdb -q -nx -batch -x "$E2E_WORK/$point.gdb" \
    --args "$QUELLWYN_BIN" >"$gdb_log" 2>&1 &
  PIANO_PID=$!  # gdb, the piano's parent
  E2E_PIDS+=("$PIANO_PID")
  wait_main_window 60
  record comma  # G4: the save the kill interrupts
  for _ in $(seq 300); do kill -0 "$PIANO_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$PIANO_PID" 2>/dev/null && fail "[$point] gdb never reached the step: $(tail -n 5 "$gdb_log")"
  wait "$PIANO_PID" 2>/dev/null || true
  grep -q "SaveRecording" "$gdb_log" || fail "[$point] the kill did not happen inside the save: $(tail -n 15 "$gdb_log")"
  piano=$(sed -n 's/^piano pid //p' "$gdb_log")
  [ -n "$piano" ] || fail "[$point] gdb did not name the piano's process: $(tail -n 15 "$gdb_log")"
  kill -0 "$piano" 2>/dev/null && fail "[$point] the piano (process $piano) survived the kill"

  leftover=$(find "$DATA_DIR" -name '.Music.Dat.*' -printf '%f (%s bytes) ')
  if [ "$expect" = old ]; then
    cmp -s "$DATA_DIR/Music.Dat" "$E2E_WORK/old.dat" || fail "[$point] Music.Dat is not the old recording: $(od -c "$DATA_DIR/Music.Dat" | head -n 3)"
  else
    cmp -s "$DATA_DIR/Music.Dat" "$E2E_WORK/old.dat" && fail "[$point] Music.Dat is still the old recording after the rename"
    [ "$(tail -c 2 "$DATA_DIR/Music.Dat" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "[$point] the new Music.Dat is cut off"
  fi
  echo "[$point] killed; Music.Dat is the $expect recording; left over: ${leftover:-nothing}"

  played_note
  note=$PLAYED
  want=$([ "$expect" = old ] && echo 60 || echo 67)
  [ "$note" = "$want" ] || fail "[$point] the next start plays MIDI $note, expected the $expect recording's $want"
  echo "[$point] the next start plays the $expect recording (MIDI $note)"
done

# The temporary file the last kill left is cleared by the next save that completes.
[ -n "$(find "$DATA_DIR" -name '.Music.Dat.*')" ] || fail "the last kill left no temporary file to clear"
launch_with_wav "$E2E_WORK/clean.wav"
wait_main_window 30
record b
wait_changed "$DATA_DIR/Music.Dat" "$E2E_WORK/old.dat" || fail "the last save did not replace Music.Dat"
power_off
cmp -s "$DATA_DIR/Music.Dat" "$E2E_WORK/old.dat" && fail "the last save did not replace Music.Dat"
leftover=$(find "$DATA_DIR" -name '.Music.Dat.*')
[ -z "$leftover" ] || fail "a completed save left the temporaries of interrupted ones: $leftover"
echo "a completed save cleared the temporary file of the interrupted one"
echo PASS
