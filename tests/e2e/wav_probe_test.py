#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The probe reads a piano-like middle C at its pitch and hears it begin once, also when a
dropout breaks it.

A dropout is silence the server mixed in while the stream ran dry; everything after it comes
late, and a jump in phase inside the stretch read once moved the pitch by 11 cents. The sound
coming back after a dropout is a step that was once heard as a new note.
Usage: wav_probe_test.py WAV_PROBE
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
MIDDLE_C = 261.63


def note(seconds):
    """Middle C with two partials, decaying as a struck string does."""
    frames = []
    for i in range(int(seconds * RATE)):
        t = i / RATE
        v = math.exp(-1.5 * t) * (0.3 * math.sin(2 * math.pi * MIDDLE_C * t + 0.3)
                                  + 0.15 * math.sin(2 * math.pi * 2 * MIDDLE_C * t + 1.1))
        frames.append(int(v * 32767))
    return frames


def choppy(samples, every, length):
    """The last `length` frames of every `every` lost to silence, as a starved stream plays."""
    return [0 if i % every >= every - length else v for i, v in enumerate(samples)]


def write(path, mono):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<hh", s, s) for s in mono))


def probe(*args):
    return subprocess.run([sys.argv[1], *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def main():
    clean = note(0.6)
    at = int(0.27 * RATE)
    cases = [  # name, samples, dropouts expected between 0.05 s and 0.55 s
        ("unbroken", clean, 0),
        ("1 ms dropout", clean[:at] + [0] * 48 + clean[at:], 1),
        ("10 ms dropout", clean[:at] + [0] * 480 + clean[at:], 1),
        ("two dropouts", clean[:at] + [0] * 240 + clean[at:at + 4800] + [0] * 240
         + clean[at + 4800:], 2),
        # A starved machine: no part between dropouts is 50 ms long.
        ("a quantum lost every 32 ms", choppy(clean, 1536, 128), 16),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, samples, expected in cases:
            path = os.path.join(folder, "note.wav")
            write(path, samples)
            dropouts = int(probe("zero-runs", path, "0.05", "0.55"))
            try:
                hz = float(probe("pitch", path, "0.05", "0.55"))
            except subprocess.CalledProcessError:
                failures.append(f"{name}: no pitch read")
                hz = 0
            cents = 1200 * math.log2(hz / MIDDLE_C) if hz else math.inf
            print(f"{name}: {hz:.4f} Hz, {cents:+.2f} cents, {dropouts} dropouts")
            if hz and abs(cents) > 1:
                failures.append(f"{name}: read {hz:.4f} Hz, {cents:+.2f} cents from middle C")
            if dropouts != expected:
                failures.append(f"{name}: {dropouts} dropouts counted, {expected} made")
            # The same note struck after a tenth of a second of silence.
            write(path, [0] * int(0.1 * RATE) + samples)
            onsets = probe("onsets", path).split()
            print(f"{name}: onsets at {onsets}")
            if len(onsets) != 1 or abs(float(onsets[0]) - 0.1) > 0.005:
                failures.append(f"{name}: heard notes begin at {onsets}, struck once at 0.1 s")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
