#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The piano on a private PulseAudio with a null sink: middle C heard in the sink's monitor at
# its pitch and at a low latency (its dropouts counted); notes struck while the server stalls
# never heard; a killed server found again, a frozen one survived (the window answering while it
# is frozen), and a server that starts after the piano.
source "$(dirname "$0")/../faults/fault_lib.sh"
source "$(dirname "$0")/../sound_servers.sh"
sound_require pulseaudio
start_display
sound_server_setup pulseaudio
sound_server_start
sound_steps held_note idle_stream stalled_server server_restart frozen_server frozen_at_start \
  frozen_window no_server_at_start
echo PASS
