#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the small two-hand MIDI files the practice tests open, and says when each note is due.

    make_midi.py FOLDER

Writes FOLDER/two_hands.mid: 480 ticks a quarter at 120 a minute in 4/4, two bars the same; a
track "Right Hand" with C4 D4 E4 F4 in quarters in each (one every 0.5 s, keys the sixteen computer
keys reach) and a track "Left Hand" with C3 an eighth after the first and the third, so every note
is heard on its own, and each over the same notes as the one a bar before. Prints one line a note: hand, MIDI note and seconds from the
first note. Also writes the damaged files of the refusal checks: not_midi.mid (text),
cut_short.mid (a header and half a track) and type2.mid (a type 2 file).
"""
import os
import struct
import sys

TICKS = 480


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order; written with delta times and an end of track."""
    data, now = b"", 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        data += var_len(tick - now) + message
        now = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def name(text):
    raw = text.encode()
    return b"\xff\x03" + var_len(len(raw)) + raw


def smf(kind, tracks):
    return b"MThd" + struct.pack(">IHHH", 6, kind, len(tracks), TICKS) + b"".join(tracks)


def main():
    folder = sys.argv[1]
    right = [60, 62, 64, 65, 60, 62, 64, 65]
    meta = [(0, b"\xff\x51\x03\x07\xa1\x20"), (0, b"\xff\x58\x04\x04\x02\x18\x08")]
    right_events, left_events, due = [(0, name("Right Hand"))], [(0, name("Left Hand"))], []
    for i, note in enumerate(right):
        start = i * TICKS
        right_events += [(start, bytes([0x90, note, 90])), (start + TICKS - 20, bytes([0x80, note, 0]))]
        due.append(("right", note, start / TICKS / 2))
        if i % 2 == 0:
            left = start + TICKS // 2
            left_events += [(left, bytes([0x91, 48, 90])), (left + TICKS // 2 - 20, bytes([0x81, 48, 0]))]
            due.append(("left", 48, left / TICKS / 2))
    with open(os.path.join(folder, "two_hands.mid"), "wb") as out:
        out.write(smf(1, [track(meta), track(right_events), track(left_events)]))
    with open(os.path.join(folder, "not_midi.mid"), "wb") as out:
        out.write(b"This is a letter, not a song.\n")
    whole = smf(1, [track(meta), track(right_events)])
    with open(os.path.join(folder, "cut_short.mid"), "wb") as out:
        out.write(whole[: len(whole) - 30])
    with open(os.path.join(folder, "type2.mid"), "wb") as out:
        out.write(smf(2, [track(meta + right_events)]))
    for hand, note, seconds in sorted(due, key=lambda d: d[2]):
        print(f"{hand} {note} {seconds:.3f}")


if __name__ == "__main__":
    main()
