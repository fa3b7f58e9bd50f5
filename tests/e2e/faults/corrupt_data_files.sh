#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Damaged data files: the start shows a message that names the file and says that deleting it
# restores it, then ends with a failure status (the piano does not run without its
# accompaniment). Deleting the file as told makes the next start work.
source "$(dirname "$0")/fault_lib.sh"
start_display

# damage CASE FILE: spoils FILE the way CASE names.
damage() {
  local how=$1 file=$2
  case "$how" in
    truncated) truncate -s $(($(stat -c %s "$file") / 2)) "$file" ;;
    empty) : >"$file" ;;
    wrong-form) printf 'XXXX' | dd of="$file" bs=1 seek=8 conv=notrunc status=none ;;
    huge-chunk) printf '\xff\xff\xff\x7f' | dd of="$file" bs=1 seek=16 conv=notrunc status=none ;;
    unknown-style)
      # The segment names its style by GUID in its 'styt' records (u32 tick, then the GUID).
      python3 - "$file" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.find(b"styt")
assert at >= 0, "no styt chunk"
data[at + 12] ^= 0xFF
open(path, "wb").write(data)
PY
      ;;
    *) fail "unknown damage $how" ;;
  esac
}

# A first start writes the good files.
launch_with_wav "$E2E_WORK/first.wav"
wait_main_window 30
power_off
mkdir -p "$E2E_WORK/good"
cp "$DATA_DIR/Dsty.X" "$DATA_DIR/Dsgt.X" "$E2E_WORK/good/"

cases=(
  "Dsty.X truncated"
  "Dsty.X empty"
  "Dsty.X wrong-form"
  "Dsty.X huge-chunk"
  "Dsgt.X truncated"
  "Dsgt.X wrong-form"
  "Dsgt.X unknown-style"
)
for c in "${cases[@]}"; do
  read -r name how <<<"$c"
  path="$DATA_DIR/$name"
  damage "$how" "$path"
  cp "$path" "$E2E_WORK/damaged"

  launch_with_wav "$E2E_WORK/damaged.wav"
  box=$(wait_message Quellwyn 30) || fail "[$c] no message; the piano $(kill -0 "$PIANO_PID" 2>/dev/null && echo runs || echo ended)"
  text=$(message_text Quellwyn)
  [[ "$text" == *"“$path”"* ]] || fail "[$c] the message does not name $path: $text"
  [[ "$text" == *"删除这个文件"* && "$text" == *"重新写入"* ]] ||
    fail "[$c] the message does not say that deleting the file restores it: $text"
  [ -z "$(windows_named Quellwyn | awk -v s="$MAIN_SIZE" '$2 == s')" ] || fail "[$c] the main window showed"
  answer_message "$box" Quellwyn
  wait_exit 30
  [ "$PIANO_STATUS" -ne 0 ] || fail "[$c] the piano ended with status 0 after a damaged data file"
  # 139 and the like would mean a crash rather than the load giving up.
  [ "$PIANO_STATUS" -lt 128 ] || fail "[$c] the piano died of signal $((PIANO_STATUS - 128))"
  cmp -s "$path" "$E2E_WORK/damaged" || fail "[$c] the damaged file was changed behind the user's back"
  echo "[$c] status $PIANO_STATUS after: $text"

  # As the message says: delete it, start again.
  rm "$path"
  launch_with_wav "$E2E_WORK/again.wav"
  wait_main_window 30
  no_message Quellwyn
  keeps_running 1
  cmp -s "$path" "$E2E_WORK/good/$name" || fail "[$c] the restored $name differs from the good one"
  power_off
  echo "[$c] deleting $name restored it and the piano starts"
done
echo PASS
