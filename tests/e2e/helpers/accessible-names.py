#!/usr/bin/env python3
"""Walks the accessible tree of a program's windows, as a screen reader reads it over AT-SPI, and
says which of the controls it reaches has no name that says what it does.

    accessible-names.py PID TITLE [EXPECTED...]

PID is the program's process; TITLE a regular expression the window's title (its frame's name
on the bus) must match in full. Each EXPECTED is "ROLE=NAME" (such as "push button=Close find
bar"): a control of that role and name must be in the window. Prints one line per problem and
exits 1 when there is any; with VELLOC_A11Y_DUMP set, prints every node it reaches too.

A control is reached when it is shown: a button, a field, a check box, a slider, a link, a
label, an image, a menu item and the like. Its name must not be empty, nor a class's name
("GtkImage", "GtkSearchEntry"), nor an icon's ("window-close-symbolic"): that is what a screen
reader announces when a control has no name of its own.
"""
import os
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

R = Atspi.Role
CONTROLS = {R.PUSH_BUTTON, R.TOGGLE_BUTTON, R.CHECK_BOX, R.RADIO_BUTTON, R.ENTRY, R.PASSWORD_TEXT,
            R.SPIN_BUTTON, R.SLIDER, R.COMBO_BOX, R.LINK, R.LABEL, R.IMAGE, R.MENU_ITEM,
            R.CHECK_MENU_ITEM, R.RADIO_MENU_ITEM, R.PAGE_TAB, R.TEXT, R.HEADING, R.LIST_ITEM,
            R.SCROLL_BAR, R.MENU, R.MENU_BAR, R.LIST, R.PROGRESS_BAR, R.STATUS_BAR}
for extra in ("SWITCH",):
    if hasattr(R, extra):
        CONTROLS.add(getattr(R, extra))

CLASS_NAME = re.compile(r"^(Gtk|Gdk|Adw|WebKit|Webkit|Gsk)[A-Z]\w*$|^[A-Z][a-z]+(?:[A-Z][a-z0-9]+)+$")
ICON_NAME = re.compile(r"^[a-z0-9]+(?:-[a-z0-9]+)*-symbolic$")
# A walk never runs away on a tree that keeps changing.
MOST_NODES = 5000


def windows(pid, title):
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(min(desktop.get_child_count(), 64)):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for j in range(min(app.get_child_count(), 32)):
            window = app.get_child_at_index(j)
            if window is not None and re.fullmatch(title, window.get_name() or ""):
                found.append(window)
    return found


def shown(node):
    """Whether the toolkit shows the node; a hidden one is not reached."""
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.VISIBLE) or states.contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def walk(window):
    """Every showing node under the window, with the path of roles that leads to it."""
    stack, seen = [(window, [])], 0
    while stack and seen < MOST_NODES:
        node, path = stack.pop()
        seen += 1
        try:
            role, name = node.get_role(), node.get_name() or ""
        except Exception:
            continue
        yield node, role, name, path
        for k in reversed(range(min(node.get_child_count(), 512))):
            child = node.get_child_at_index(k)
            if child is not None and shown(child):
                stack.append((child, path + [node.get_role_name()]))


def problems_in(window, expected):
    problems = []
    found = set()
    dump = os.environ.get("VELLOC_A11Y_DUMP")
    for node, role, name, path in walk(window):
        role_name = node.get_role_name()
        if dump:
            print("  " * len(path) + "%s \"%s\"" % (role_name, name))
        found.add("%s=%s" % (role_name, name))
        if role not in CONTROLS:
            continue
        if not name.strip():
            # A label or image with nothing to say is not read; any other control is.
            if role in (R.LABEL, R.IMAGE, R.TEXT, R.STATUS_BAR):
                continue
            problems.append("%s under %s has no name" % (role_name, " > ".join(path[-3:])))
        elif CLASS_NAME.match(name) or ICON_NAME.match(name):
            problems.append("%s under %s is announced as \"%s\"" % (role_name, " > ".join(path[-3:]), name))
    for want in expected:
        if want not in found:
            role_name, _, name = want.partition("=")
            problems.append("no %s named \"%s\" in the window" % (role_name, name))
    return problems


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: accessible-names.py PID TITLE [ROLE=NAME...]")
    pid, title, expected = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    # The window may take a moment to reach the bus, and its controls to be shown.
    problems = ["no window titled \"%s\" of process %d on the accessibility bus" % (title, pid)]
    for _ in range(40):
        found = windows(pid, title)
        if found:
            problems = [p for w in found for p in problems_in(w, expected)]
            if not problems:
                break
        time.sleep(0.25)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
