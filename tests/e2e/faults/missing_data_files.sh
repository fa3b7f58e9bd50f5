#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Missing data files: a start writes them again, byte for byte as the first start wrote them, and
# the piano starts with its accompaniment; a file that is present is left untouched.
source "$(dirname "$0")/fault_lib.sh"
start_display

files=(Dsty.X Dsgt.X)
mkdir -p "$E2E_WORK/first"

# stamp FILE: inode and modification time in nanoseconds.
stamp() { stat -c '%i %.9Y' "$1"; }

# start_and_stop: one start that shows the main window, then the power button.
start_and_stop() {
  launch_with_wav "$E2E_WORK/run$LAUNCHES.wav"
  wait_main_window 30
  no_message "提示"
  no_message "Quellwyn"
  power_off
}

# The first start writes both.
start_and_stop
for f in "${files[@]}"; do
  [ -s "$DATA_DIR/$f" ] || fail "the first start did not write $f"
  cp "$DATA_DIR/$f" "$E2E_WORK/first/$f"
done
echo "first start wrote ${files[*]} ($(stat -c %s "$DATA_DIR/Dsty.X") and $(stat -c %s "$DATA_DIR/Dsgt.X") bytes)"

# A start with both present writes neither.
declare -A was
for f in "${files[@]}"; do was[$f]=$(stamp "$DATA_DIR/$f"); done
sleep 0.05
start_and_stop
for f in "${files[@]}"; do
  [ "$(stamp "$DATA_DIR/$f")" = "${was[$f]}" ] || fail "$f was rewritten though it was present"
done
echo "a start with both files present wrote nothing"

# Each case deletes some files; exactly those are written again, the others keep their inode
# and modification time.
for missing in "Dsty.X Dsgt.X" "Dsty.X" "Dsgt.X"; do
  for f in "${files[@]}"; do was[$f]=$(stamp "$DATA_DIR/$f"); done
  for f in $missing; do rm "$DATA_DIR/$f"; done
  sleep 0.05
  start_and_stop
  for f in "${files[@]}"; do
    [ -f "$DATA_DIR/$f" ] || fail "[$missing missing] $f was not written again"
    cmp -s "$DATA_DIR/$f" "$E2E_WORK/first/$f" || fail "[$missing missing] $f differs from the first start's"
    if [[ " $missing " == *" $f "* ]]; then
      [ "$(stamp "$DATA_DIR/$f")" != "${was[$f]}" ] || fail "[$missing missing] $f kept its old stamp"
    else
      [ "$(stamp "$DATA_DIR/$f")" = "${was[$f]}" ] || fail "[$missing missing] $f was rewritten though present"
    fi
  done
  leftovers=$(find "$DATA_DIR" -mindepth 1 -not -name Dsty.X -not -name Dsgt.X)
  [ -z "$leftovers" ] || fail "[$missing missing] the data folder holds more: $leftovers"
  echo "[$missing missing] written again byte for byte; the rest untouched"
done

# After the last rewrite the accompaniment plays from the new files.
wav="$E2E_WORK/drums.wav"
launch_with_wav "$wav"
wait_main_window 30
wait_chime_done "$wav"
t0=$(wav_seconds "$wav")
click_at 266 92  # PlayX
wait_onsets "$wav" "$t0" 4 20
click_at 619 92  # StopX
echo "the accompaniment plays from the rewritten files: ${#HEARD[@]} hits from ${HEARD[0]}s"
power_off
echo PASS
