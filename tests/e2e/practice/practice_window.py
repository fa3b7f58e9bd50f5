#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Works the practice window of the piano through the accessibility bus, as a screen reader does.

    practice_window.py tree PID                 prints every object of the window: role, name, text
    practice_window.py press PID NAME           presses the button (or check box) named NAME;
                                                with PRACTICE_WAV set to the WAV the piano writes,
                                                first prints how many seconds it holds
    practice_window.py set PID NAME VALUE       sets the spin box or slider named NAME to VALUE
    practice_window.py text PID NAME [SECONDS]  prints the text of the object named NAME once it
                                                has one that two reads agree on
    practice_window.py named PID PREFIX [SECONDS]
                                                the same for the first object whose name begins
                                                with PREFIX (a label named by what it says)
    practice_window.py play PID NAME START STEP KEY...
                                                presses the button NAME, then strikes each KEY
                                                (xdotool's names) START + i × STEP seconds later

Waits up to 20 s for a window titled 乐曲练习 in the program of process PID. Exit 1 when the window
or the object is not found (what was seen is said on standard error), 2 when the action failed.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from popup_menu import Atspi, GLib, application, children, click, pump_events  # noqa: E402

TITLE = "乐曲练习"


def walk(node):
    for child in children(node):
        yield child
        yield from walk(child)


def window(pid, seconds=20.0):
    deadline = time.monotonic() + seconds
    seen = "no application of process %d on the accessibility bus" % pid
    while time.monotonic() < deadline:
        pump_events()
        app = application(pid)
        if app is not None:
            names = []
            for top in children(app):
                try:
                    names.append(top.get_name())
                    if top.get_name() == TITLE:
                        return top
                except GLib.Error:
                    continue
            seen = "process %d shows the windows %r" % (pid, names)
        time.sleep(0.2)
    sys.exit("no window %s: %s" % (TITLE, seen))


def text_of(node):
    iface = node.get_text_iface()
    if iface is not None:
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    return node.get_name() or ""


def wav_seconds(path):
    """Seconds of sound in a WAV being written (44-byte header, 48 kHz 16-bit stereo)."""
    return (os.stat(path).st_size - 44) / (48000 * 4)


def find(top, name, prefix=False, having=None):
    """The first object so named (and, with `having`, for which having(node) holds)."""
    for node in walk(top):
        try:
            found = node.get_name() or ""
            if (found == name or (prefix and found.startswith(name))) and (having is None or having(node)):
                return node
        except GLib.Error:
            continue
    sys.exit("the window %s has nothing named %r" % (TITLE, name))


def settled_text(top, name, seconds, prefix):
    deadline, last = time.monotonic() + seconds, None
    while time.monotonic() < deadline:
        top.clear_cache()
        now = text_of(find(top, name, prefix))
        if now and now == last:
            return now
        last = now
        time.sleep(0.2)
    sys.exit("%r never settled on a text; last %r" % (name, last))


def play(top, name, start, step, keys):
    """Presses NAME, then strikes the keys on their beats; says how late each one was struck."""
    button = find(top, name)
    if not click(button):
        sys.exit(2)
    pressed = time.monotonic()
    late = []
    for i, key in enumerate(keys):
        due = pressed + start + i * step
        time.sleep(max(0.0, due - time.monotonic()))
        late.append((time.monotonic() - due) * 1000)
        subprocess.run(["xdotool", "key", "--delay", "0", key], check=True)
    print("struck %d keys, each late by %s ms" % (len(keys), " ".join("%.0f" % ms for ms in late)))


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    top = window(pid)
    if command == "tree":
        for node in walk(top):
            value = node.get_value_iface()
            extra = " = %g" % Atspi.Value.get_current_value(node) if value is not None else ""
            if node.get_state_set().contains(Atspi.StateType.CHECKED):
                extra += " [checked]"
            print("%s %r %r%s" % (node.get_role_name(), node.get_name(), text_of(node), extra))
    elif command == "press":
        button = find(top, sys.argv[3], having=lambda n: n.get_action_iface() is not None)
        wav = os.environ.get("PRACTICE_WAV")
        if wav:
            print("%.3f" % wav_seconds(wav))
        if not click(button):
            sys.exit(2)
    elif command == "set":
        # The spin box, not the label of the same name beside it.
        node = find(top, sys.argv[3], having=lambda n: n.get_value_iface() is not None)
        wanted = float(sys.argv[4])
        # The call's own answer is not to be trusted (Qt's bridge answers false for a spin box
        # it did set): the value read back says.
        Atspi.Value.set_current_value(node, wanted)
        deadline = time.monotonic() + 5
        while Atspi.Value.get_current_value(node) != wanted:
            if time.monotonic() > deadline:
                sys.exit("%r stayed at %g" % (sys.argv[3], Atspi.Value.get_current_value(node)))
            time.sleep(0.1)
    elif command in ("text", "named"):
        seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
        print(settled_text(top, sys.argv[3], seconds, command == "named"))
    elif command == "play":
        play(top, sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), sys.argv[6:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
