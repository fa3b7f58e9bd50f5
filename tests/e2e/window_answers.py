#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Does something to the piano's window, then times how it answers through the accessibility bus.

    window_answers.py [--menu] [--when-asked SOCKET] PID SECONDS -- COMMAND...

Joins the bus and finds the program of process PID and its instrument list (the widest combo
box), asks the list its text once (the answer time of a window with nothing to do), then runs
COMMAND (an xdotool click, say). With --when-asked it runs COMMAND only once another connection
waits at the listening unix socket SOCKET (as ss counts them), or after 6 s: a frozen server
takes none, so each new one is a client that has just begun to ask it. From the moment COMMAND
has returned it asks again and again for SECONDS: each call clears the cache and reads the list's
text and place on the screen, which only the program's interface thread can answer. With --menu
it first waits until a menu shows among the program's top-level objects, asking the same way.

Prints three lines: words NAME=VALUE, namely idle (ms the call took before COMMAND), menu (ms
from COMMAND's end to the menu seen; with --menu), first (ms from COMMAND's end, or from the menu
seen, to the first answer), longest (ms the slowest single call took), calls, and with
--when-asked, asked (ms waited for the connection, or "none" when none came); then the list's
text before COMMAND; then its text at the end. Exit 1 when a call got no answer (the timeout is
10 s, so a window held up longer shows as no answer rather than as a hang of this reader), or
the menu did not show within SECONDS; what happened is said on standard error. Exit 2 when
COMMAND failed.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "faults"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from message_text import Atspi, GLib, children, pump_events, walk  # noqa: E402
from popup_menu import application  # noqa: E402

ANSWER_TIMEOUT_MS = 10000
MENU_ROLES = {Atspi.Role.POPUP_MENU, Atspi.Role.MENU}


def instrument_list(app):
    """The widest combo box of the program's windows: the instrument list runs under the picture
    and both columns, the rhythm and band lists fill one column each."""
    best, width = None, -1
    for window in children(app):
        for node in walk(window):
            if node.get_role() == Atspi.Role.COMBO_BOX:
                w = node.get_extents(Atspi.CoordType.SCREEN).width
                if w > width:
                    best, width = node, w
    return best


def ask(node):
    """One read the interface thread must answer: (ms it took, the list's text)."""
    start = time.monotonic()
    node.clear_cache()
    text = node.get_name()
    node.get_extents(Atspi.CoordType.SCREEN)
    return (time.monotonic() - start) * 1000.0, text


def showing_menu(app):
    app.clear_cache()
    for top in children(app):
        if top.get_role() in MENU_ROLES and top.get_state_set().contains(Atspi.StateType.SHOWING):
            return top
    return None


def waiting_at(socket):
    """Connections waiting at a listening unix socket: its receive queue in ss's report."""
    out = subprocess.run(["ss", "-xlH"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        words = line.split()
        if len(words) >= 5 and words[4] == socket:
            return int(words[2])
    return 0


def when_asked(socket, seconds):
    """Waits until one more connection waits at the socket; the ms waited, or None."""
    start = time.monotonic()
    before = waiting_at(socket)
    while time.monotonic() - start < seconds:
        if waiting_at(socket) > before:
            return (time.monotonic() - start) * 1000.0
        time.sleep(0.005)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--menu", action="store_true")
    parser.add_argument("--when-asked", metavar="SOCKET")
    parser.add_argument("pid", type=int)
    parser.add_argument("seconds", type=float)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")

    Atspi.get_desktop(0)
    Atspi.set_timeout(ANSWER_TIMEOUT_MS, ANSWER_TIMEOUT_MS)
    deadline = time.monotonic() + 20
    app, combo, seen = None, None, ""
    while combo is None:
        pump_events()
        try:
            app = application(args.pid)
            combo = instrument_list(app) if app is not None else None
            seen = "no program of process %d on the bus" % args.pid if app is None else "no combo box"
        except GLib.Error as error:
            seen = "the program did not answer: %s" % error.message
        if combo is None:
            if time.monotonic() > deadline:
                print("window_answers.py: before the command: %s" % seen, file=sys.stderr)
                return 1
            time.sleep(0.1)

    figures = {}
    try:
        figures["idle"], before = ask(combo)
    except GLib.Error as error:
        print("window_answers.py: the window did not answer before the command: %s" % error.message,
              file=sys.stderr)
        return 1

    words = []
    if args.when_asked:
        asked = when_asked(args.when_asked, 6.0)
        words.append("asked=%s" % ("none" if asked is None else "%.0f" % asked))
    if subprocess.run(command).returncode != 0:
        print("window_answers.py: %s failed" % " ".join(command), file=sys.stderr)
        return 2
    since = time.monotonic()
    end = since + args.seconds
    longest, calls, text = 0.0, 0, ""
    try:
        if args.menu:
            while True:
                start = time.monotonic()
                menu = showing_menu(app)
                longest = max(longest, (time.monotonic() - start) * 1000.0)
                calls += 1
                if menu is not None:
                    break
                if time.monotonic() > end:
                    print("window_answers.py: no menu showed within %g s" % args.seconds, file=sys.stderr)
                    return 1
                time.sleep(0.01)
            figures["menu"] = (time.monotonic() - since) * 1000.0
            since = time.monotonic()
        while True:
            took, text = ask(combo)
            calls += 1
            longest = max(longest, took)
            if "first" not in figures:
                figures["first"] = (time.monotonic() - since) * 1000.0
            if time.monotonic() > end:
                break
            time.sleep(0.01)
    except GLib.Error as error:
        print("window_answers.py: %.0f ms after the command, a call got no answer within %d ms: %s"
              % ((time.monotonic() - since) * 1000.0, ANSWER_TIMEOUT_MS, error.message), file=sys.stderr)
        return 1
    figures["longest"] = longest
    words = ["%s=%.0f" % (name, value) for name, value in figures.items()] + ["calls=%d" % calls] + words
    print(" ".join(words))
    print(before)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
