#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Holds one thread of a process still for a while, as a long paint or a slow file read would
hold it, and lets it go again. ptrace stops only the thread it attaches to: the process's other
threads (its audio, its MIDI input) run on.

    hold_thread.py TID SECONDS

Prints "held" once the thread has stopped and "released" once it runs again."""
import ctypes
import os
import sys
import time

PTRACE_ATTACH, PTRACE_DETACH = 16, 17
WALL = 0x40000000  # __WALL: wait for a thread that is not the tracer's child process


def main():
    tid, seconds = int(sys.argv[1]), float(sys.argv[2])
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    if libc.ptrace(PTRACE_ATTACH, tid, None, None) != 0:
        sys.exit(f"cannot hold thread {tid}: {os.strerror(ctypes.get_errno())}")
    os.waitpid(tid, WALL)
    print("held", flush=True)
    time.sleep(seconds)
    if libc.ptrace(PTRACE_DETACH, tid, None, None) != 0:
        sys.exit(f"cannot release thread {tid}: {os.strerror(ctypes.get_errno())}")
    print("released", flush=True)


if __name__ == "__main__":
    main()
