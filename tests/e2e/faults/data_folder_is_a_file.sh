#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A data folder that cannot hold the data: a file where the folder should be. Restarting cannot
# mend it, so the message says what is in the way and what to do, and the piano ends; once the
# file is moved away, the next start writes the data and shows the window.
source "$(dirname "$0")/fault_lib.sh"
start_display

mkdir -p "$XDG_DATA_HOME"
echo "not a folder" >"$DATA_DIR"
launch_with_wav "$E2E_WORK/blocked.wav"
box=$(wait_message "提示" 30) || fail "no message about the data folder"
text=$(message_text "提示")
echo "message: $text"
expected="音乐数据要放在文件夹“$DATA_DIR”里，但“$DATA_DIR”是一个文件，不是文件夹。请移动或删除这个文件，然后重新启动程序。"
[ "$text" = "$expected" ] || fail "the message reads \"$text\", expected \"$expected\""
answer_message "$box" "提示"
wait_exit 30
[ "$PIANO_STATUS" -ne 0 ] || fail "the piano ended with status 0 though it could not start"
[ "$(cat "$DATA_DIR")" = "not a folder" ] || fail "the file in the folder's place was changed"

mv "$DATA_DIR" "$E2E_WORK/moved-away"
launch_with_wav "$E2E_WORK/after.wav"
wait_main_window 30
no_message "提示"
[ -s "$DATA_DIR/Dsty.X" ] && [ -s "$DATA_DIR/Dsgt.X" ] || fail "the start after the move wrote no data"
echo "once the file was moved away the piano started and wrote its data"
power_off
echo PASS
