#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads or answers a message box the piano shows, through the accessibility bus.

    message_text.py PID TITLE [SECONDS]               prints the texts of its labels
    message_text.py --press BUTTON PID TITLE [SECONDS] presses that button; prints its centre
                                                       on the screen, "x y"

Waits up to SECONDS (default 10) for a dialog or alert titled TITLE in the program of process PID
whose tree is whole: a named label and a push button. The labels are read again until two reads
in a row agree, so a box still being filled in is never taken for its text. With --press the
button is pressed through its "press" or "click" action; when no such action answers, exit 3,
still printing the centre so the caller can click it with the mouse. Exit 1 if no such box shows
in time; what was seen last is said on standard error.
"""
import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DIALOG_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG}
PRESS_ACTIONS = {"press", "click"}


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def walk(node):
    for child in children(node):
        yield child
        yield from walk(child)


def pump_events():
    # The registry tells of applications that join through signals, which are only taken in
    # while the main context runs; without this a reader started early never sees the piano.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def find_dialog(pid, title):
    """The dialog, or None with a word on what was seen instead."""
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    seen = "no application of process %d on the accessibility bus" % pid
    for app in children(desktop):
        try:
            if app.get_process_id() != pid:
                continue
            app.clear_cache()
            seen = "process %d shows no dialog titled %r" % (pid, title)
            for window in children(app):
                if window.get_role() in DIALOG_ROLES and window.get_name() == title:
                    return window, seen
        except GLib.Error as error:
            # An application that went away, or one whose interface thread does not answer.
            seen = "process %d did not answer: %s" % (pid, error.message)
    return None, seen


def read_box(window):
    """(labels, buttons) of the box; buttons maps a name to its node."""
    labels, buttons = [], {}
    for node in walk(window):
        role = node.get_role()
        if role == Atspi.Role.LABEL and node.get_name():
            labels.append(node.get_name())
        elif role == Atspi.Role.PUSH_BUTTON:
            buttons[node.get_name()] = node
    return labels, buttons


def centre(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x + box.width // 2, box.y + box.height // 2


def press(node):
    action = node.get_action_iface()
    if action is None:
        return False
    for i in range(action.get_n_actions()):
        if action.get_action_name(i).lower() in PRESS_ACTIONS:
            return action.do_action(i)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--press", metavar="BUTTON")
    parser.add_argument("pid", type=int)
    parser.add_argument("title")
    parser.add_argument("seconds", type=float, nargs="?", default=10.0)
    args = parser.parse_args()

    # A call to a program that hangs gives up after 5 s rather than 25, so the deadline holds.
    # Only once this reader has joined the bus: the timeout holds for its own registration too,
    # which on a busy machine took longer than 2 s and ended the reader.
    Atspi.get_desktop(0)
    Atspi.set_timeout(5000, 5000)
    deadline = time.monotonic() + args.seconds
    previous, seen = None, ""
    while True:
        pump_events()
        try:
            window, seen = find_dialog(args.pid, args.title)
            if window is None:
                previous = None
            else:
                labels, buttons = read_box(window)
                if not labels or not buttons:
                    seen = "the box holds labels %r and buttons %r so far" % (labels, sorted(buttons))
                    previous = None
                elif args.press is not None:
                    if args.press not in buttons:
                        seen = "the box has no button %r, only %r" % (args.press, sorted(buttons))
                    else:
                        button = buttons[args.press]
                        x, y = centre(button)
                        print(x, y)
                        return 0 if press(button) else 3
                elif labels == previous:
                    print("\n".join(labels))
                    return 0
                else:
                    previous = labels
                    seen = "read %r once" % labels
        except GLib.Error as error:
            seen = "the box went away or did not answer while read: %s" % error.message
            previous = None
        if time.monotonic() > deadline:
            print("message_text.py: %s" % seen, file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
