#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No sound card: the built-in synthesizer cannot open its audio stream, the device-open message
# says so with its result code, and after 确定 the piano runs on.
source "$(dirname "$0")/fault_lib.sh"
start_display

# Every audio driver is turned away, so the fault is the same on a machine that has a sound
# card: no PipeWire or PulseAudio server, an ALSA configuration without a default device, no
# SDL driver. The WAV sink is not used.
unset QUELLWYN_AUDIO_FILE
empty_alsa="$E2E_WORK/asound.conf"
: >"$empty_alsa"
launch PIPEWIRE_REMOTE=quellwyn-no-such-server PULSE_SERVER="unix:$E2E_WORK/no-pulse" \
  ALSA_CONFIG_PATH="$empty_alsa" SDL_AUDIODRIVER=quellwyn-none

box=$(wait_message "提示" 30) || fail "no message about the audio device"
text=$(message_text "提示")
[ "$text" = "MIDI出错6，请检查您的声卡以及设置！" ] ||
  fail "the message reads \"$text\", expected MIDI出错6 (no driver) and the advice"
echo "message: $text"
answer_message "$box" "提示"

wait_main_window 30
keeps_running 3
no_message "提示"
no_message "Quellwyn"

# The keys still answer (they light) though nothing sounds. B is key 41 (D4), which the chime,
# still running here, neither lights nor paints white; its lower face lies at 416,410.
focus_window
xdotool keydown b
pixel=$(wait_key_colour 416,410 red) || fail "D4 shows $pixel while B is held, expected red"
xdotool keyup b
echo "the B key lights D4 without a sound card"
# The accompaniment takes its start and stop without a stream to play into.
click_at 266 92
keeps_running 2
click_at 619 92
keeps_running 1
no_message "提示"
no_message "Quellwyn"
echo "the piano runs on without a sound card"
power_off
echo PASS
