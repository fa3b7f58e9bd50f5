#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a table in a window of the piano through the accessibility bus, as a screen reader.

    a11y_table.py PID TITLE [SECONDS]

Waits up to SECONDS (default 10) for a dialog titled TITLE in the program of process PID holding
a table, then prints its column headers and each row, one a line, cells joined by tabs, as the
table's own interface gives them. The table is read again until two reads in a row agree. Exit 1
if no such table shows in time; what was seen last is said on standard error.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "faults"))
from message_text import Atspi, GLib, find_dialog, pump_events, walk  # noqa: E402


def read_table(window):
    """The table's lines (headers first), or None when the window holds no table."""
    for node in walk(window):
        if node.get_role() != Atspi.Role.TABLE:
            continue
        table = node.get_table_iface()
        if table is None:
            return None
        columns = table.get_n_columns()
        lines = ["\t".join(table.get_column_description(c) for c in range(columns))]
        for r in range(table.get_n_rows()):
            lines.append("\t".join(table.get_accessible_at(r, c).get_name() for c in range(columns)))
        return lines
    return None


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    Atspi.get_desktop(0)
    Atspi.set_timeout(5000, 5000)
    deadline = time.monotonic() + seconds
    previous, seen = None, ""
    while True:
        pump_events()
        try:
            window, seen = find_dialog(pid, title)
            lines = read_table(window) if window is not None else None
            if window is not None and lines is None:
                seen = "the window %r holds no table" % title
            if lines is not None and lines == previous:
                print("\n".join(lines))
                return 0
            previous = lines
        except GLib.Error as error:
            seen = "the window went away or did not answer while read: %s" % error.message
            previous = None
        if time.monotonic() > deadline:
            print("a11y_table.py: %s" % seen, file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
