#!/usr/bin/python3
"""Prints the text of a message box the piano shows, read through the accessibility bus.

    message_text.py PID TITLE [SECONDS]

Waits up to SECONDS (default 10) for a dialog or alert titled TITLE in the program of process PID,
then prints the texts of its labels, one after the other. Exits 1 if none shows.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DIALOG_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG}


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def labels(node):
    for child in children(node):
        if child.get_role() == Atspi.Role.LABEL and child.get_name():
            yield child.get_name()
        yield from labels(child)


def find_texts(pid, title):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() != pid:
                continue
            for window in children(app):
                if window.get_role() in DIALOG_ROLES and window.get_name() == title:
                    return list(labels(window))
        except gi.repository.GLib.Error:
            continue  # an application that went away while being read
    return None


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pid, title = int(sys.argv[1]), sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 10.0)
    while True:
        texts = find_texts(pid, title)
        if texts:
            print("\n".join(texts))
            return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
