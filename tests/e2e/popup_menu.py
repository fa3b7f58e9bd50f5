#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads or clicks the pop-up menu the piano shows, through the accessibility bus.

    popup_menu.py items PID [SECONDS]       prints each item of the open menu, one a line:
                                            role<TAB>name<TAB>states (checkable, checked,
                                            enabled, showing: those that hold, by comma)
    popup_menu.py click PID NAME [SECONDS]  clicks the item of that name through its action
    popup_menu.py tree PID                  prints the program's whole tree (for a person)

Waits up to SECONDS (default 10) for an open menu (role "popup menu" or "menu", showing) among
the top-level objects of the program of process PID. Items are the menu's children that are
showing; separators are left out. Exit 1 if no such menu (or item) shows in time; what was seen
last is said on standard error; exit 3 if the item has no action that clicks it.
"""
import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MENU_ROLES = {Atspi.Role.POPUP_MENU, Atspi.Role.MENU}
ITEM_ROLES = {Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM}
CLICK_ACTIONS = ("press", "click", "toggle", "activate")
STATES = (
    ("checkable", Atspi.StateType.CHECKABLE),
    ("checked", Atspi.StateType.CHECKED),
    ("enabled", Atspi.StateType.ENABLED),
    ("showing", Atspi.StateType.SHOWING),
)


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def pump_events():
    # Applications joining the bus are told of through signals, taken in only while the main
    # context runs.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def application(pid):
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                app.clear_cache()
                return app
        except GLib.Error:
            continue  # an application that went away meanwhile
    return None


def open_menu(pid):
    """The showing menu among the program's top-level objects, or None with what was seen."""
    app = application(pid)
    if app is None:
        return None, "no application of process %d on the accessibility bus" % pid
    tops = []
    for top in children(app):
        role = top.get_role()
        tops.append("%s %r" % (top.get_role_name(), top.get_name()))
        if role in MENU_ROLES and top.get_state_set().contains(Atspi.StateType.SHOWING):
            return top, ""
    return None, "process %d shows no menu; its top-level objects: %s" % (pid, ", ".join(tops))


def states_of(node):
    held = node.get_state_set()
    return ",".join(word for word, state in STATES if held.contains(state))


def items(menu):
    for node in children(menu):
        if node.get_role() in ITEM_ROLES and node.get_state_set().contains(Atspi.StateType.SHOWING):
            yield node


def click(node):
    action = node.get_action_iface()
    if action is None:
        return False
    names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
    for wanted in CLICK_ACTIONS:
        if wanted in names:
            return action.do_action(names.index(wanted))
    return False


def print_tree(node, depth=0):
    print("%s%s %r [%s]" % ("  " * depth, node.get_role_name(), node.get_name(), states_of(node)))
    for child in children(node):
        print_tree(child, depth + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("command", choices=("items", "click", "tree"))
    parser.add_argument("pid", type=int)
    parser.add_argument("rest", nargs="*", help="NAME for click, then SECONDS")
    args = parser.parse_args()
    name = args.rest.pop(0) if args.command == "click" and args.rest else None
    if args.command == "click" and name is None:
        parser.error("click needs the item's name")
    seconds = float(args.rest[0]) if args.rest else 10.0

    # A call to a program that hangs gives up after 5 s rather than 25, once this reader has
    # joined the bus (the timeout holds for its own registration too).
    Atspi.get_desktop(0)
    Atspi.set_timeout(5000, 5000)
    deadline = time.monotonic() + seconds
    seen = ""
    while True:
        pump_events()
        try:
            if args.command == "tree":
                app = application(args.pid)
                if app is not None:
                    print_tree(app)
                    return 0
                seen = "no application of process %d on the accessibility bus" % args.pid
            else:
                menu, seen = open_menu(args.pid)
                if menu is not None:
                    found = list(items(menu))
                    if args.command == "items" and found:
                        for node in found:
                            print("%s\t%s\t%s" % (node.get_role_name(), node.get_name(), states_of(node)))
                        return 0
                    named = [node for node in found if node.get_name() == name]
                    if named:
                        return 0 if click(named[0]) else 3
                    seen = "the menu holds %r" % [node.get_name() for node in found]
        except GLib.Error as error:
            seen = "the program went away or did not answer: %s" % error.message
        if time.monotonic() > deadline:
            print("popup_menu.py: %s" % seen, file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
