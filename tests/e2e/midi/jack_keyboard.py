#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A MIDI keyboard on JACK for the end-to-end tests.

Registers one MIDI output port marked as hardware (physical and terminal), as a bridge shows a
USB keyboard, prints "ready" once it is active, then sends what it reads from standard input:
one message per line, its bytes in hexadecimal ("90 3c 64"), or several separated by ";", which
go out in the same cycle ("90 3c 64; 90 40 64"). It ends at the end of its input or
when killed, which the piano sees as the keyboard being unplugged.
"""
import queue
import sys

import jack

name = sys.argv[1] if len(sys.argv) > 1 else "e2e-keyboard"
client = jack.Client(name, no_start_server=True)
port = client.midi_outports.register("keys", is_physical=True, is_terminal=True)
pending = queue.SimpleQueue()


@client.set_process_callback
def process(frames):
    port.clear_buffer()
    while True:
        try:
            messages = pending.get_nowait()
        except queue.Empty:
            return
        for message in messages:
            port.write_midi_event(0, message)


with client:
    print("ready", flush=True)
    for line in sys.stdin:
        messages = [bytes(int(word, 16) for word in part.split()) for part in line.split(";")]
        messages = [message for message in messages if message]
        if messages:
            pending.put(messages)
