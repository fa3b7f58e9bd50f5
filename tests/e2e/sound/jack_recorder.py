#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Records two JACK output ports into a 16-bit stereo WAV for the tests.

    jack_recorder.py WAV LEFT_PORT RIGHT_PORT

Registers two input ports, connects LEFT_PORT and RIGHT_PORT to them, prints "ready" once they
are connected, and appends what arrives to WAV until SIGINT or SIGTERM, or until the server ends.
The file's sizes are brought up to date at every write, so a reader follows it as it grows, as
it follows the piano's own WAV: a 44-byte header, then the samples, at the server's rate.
"""
import array
import queue
import signal
import sys
import threading
import wave

import jack

path, left_source, right_source = sys.argv[1:4]
client = jack.Client("quellwyn-recorder", no_start_server=True)
inputs = [client.inports.register("left"), client.inports.register("right")]
blocks = queue.SimpleQueue()
stop = threading.Event()


@client.set_process_callback
def process(frames):
    blocks.put(tuple(bytes(port.get_buffer()) for port in inputs))


@client.set_shutdown_callback
def shutdown(status, reason):
    stop.set()


def interleave(left_bytes, right_bytes):
    left, right = array.array("f"), array.array("f")
    left.frombytes(left_bytes)
    right.frombytes(right_bytes)
    out = array.array("h", bytes(4 * len(left)))
    for i, (l, r) in enumerate(zip(left, right)):
        out[2 * i] = max(-32768, min(32767, round(l * 32767)))
        out[2 * i + 1] = max(-32768, min(32767, round(r * 32767)))
    return out.tobytes()


for sig in (signal.SIGINT, signal.SIGTERM):
    signal.signal(sig, lambda *_: stop.set())

with open(path, "wb") as file, wave.open(file, "wb") as wav:
    wav.setnchannels(2)
    wav.setsampwidth(2)
    wav.setframerate(client.samplerate)
    wav.writeframes(b"")
    file.flush()
    client.activate()
    client.connect(left_source, inputs[0])
    client.connect(right_source, inputs[1])
    # What came before the connections is silence of no use to anyone.
    while not blocks.empty():
        blocks.get()
    print("ready", flush=True)

    def write(block):
        wav.writeframes(interleave(*block))
        file.flush()

    while not stop.is_set():
        try:
            write(blocks.get(timeout=0.05))
        except queue.Empty:
            pass
    # Nothing arrives after this: what is queued is the end of the recording.
    client.deactivate(ignore_errors=True)
    while not blocks.empty():
        write(blocks.get())
# Said goodbye to, not dropped: a jackd asked to end just after a client's process died without
# closing writes to it and dies of SIGPIPE.
client.close(ignore_errors=True)
