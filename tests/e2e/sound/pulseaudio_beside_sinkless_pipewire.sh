#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The piano on a private PulseAudio with a null sink, beside a private PipeWire and WirePlumber
# with no sink at all (as several LTS desktops run PipeWire for screen sharing only): one stream
# on PulseAudio all along, and a held note that never breaks off.
source "$(dirname "$0")/../faults/fault_lib.sh"
source "$(dirname "$0")/../sound_servers.sh"
sound_require pulseaudio
sound_require sinkless-pipewire
start_display
sound_server_setup pulseaudio
sound_server_start
sinkless_pipewire_start
sound_steps beside_sinkless_pipewire
echo PASS
