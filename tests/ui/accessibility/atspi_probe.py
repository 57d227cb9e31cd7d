#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the accessible objects of a running program from the AT-SPI bus, as a screen reader does.

  atspi_probe.py APP tree        every showing object of APP's shown windows, one per line,
                                 indented:
                                 role "name" [states] (description) {relations}
  atspi_probe.py APP focused     the object that has the keyboard focus, as a line of the tree
  atspi_probe.py APP press NAME [WINDOW]
                                 performs the first action of the showing object named NAME
                                 (in the window of that name); an action that opens a menu
                                 answers only when the menu closes, so its reply is not awaited

APP is the application's name on the bus. Waits at most 10 s for the application; exit code 2
when it did not come, 3 when no object matched.
"""

import sys
import time

import pyatspi

STATES = [
    ("checked", pyatspi.STATE_CHECKED),
    ("selected", pyatspi.STATE_SELECTED),
    ("focused", pyatspi.STATE_FOCUSED),
    ("focusable", pyatspi.STATE_FOCUSABLE),
    ("selectable", pyatspi.STATE_SELECTABLE),
    ("disabled", None),
]


def application(name):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def line(node):
    states = node.getState()
    shown = []
    for word, state in STATES:
        if state is None:
            if not states.contains(pyatspi.STATE_ENABLED) and node.getRoleName() not in (
                    "filler", "panel", "label", "frame", "dialog", "list item"):
                shown.append(word)
        elif states.contains(state):
            shown.append(word)
    text = '%s "%s"' % (node.getRoleName(), node.name)
    if shown:
        text += " [%s]" % " ".join(shown)
    if node.description:
        text += " (%s)" % node.description
    labels = [r for r in node.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    if labels:
        text += " {labelled by %s}" % ", ".join(
            '"%s"' % r.getTarget(i).name for r in labels for i in range(r.getNTargets()))
    return text


def walk(node, depth, out):
    if node is None:
        return
    if not node.getState().contains(pyatspi.STATE_SHOWING):
        return
    out.append("  " * depth + line(node))
    for child in node:
        walk(child, depth + 1, out)


def find(node, name):
    if node is None:
        return None
    if node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
        return node
    for child in node:
        found = find(child, name)
        if found is not None:
            return found
    return None


def focused(node):
    """The innermost focused object: a list's focused item rather than the list."""
    if node is None or not node.getState().contains(pyatspi.STATE_SHOWING):
        return None
    for child in node:
        found = focused(child)
        if found is not None:
            return found
    if node.getState().contains(pyatspi.STATE_FOCUSED):
        return node
    return None


def main():
    app = application(sys.argv[1])
    if app is None:
        print("no application %s on the bus" % sys.argv[1])
        return 2
    command = sys.argv[2]
    if command == "tree":
        out = []
        for window in app:
            walk(window, 0, out)
        print("\n".join(out))
        return 0
    if command == "focused":
        for window in app:
            node = focused(window)
            if node is not None:
                print(line(node))
                return 0
        return 3
    if command == "press":
        for window in app:
            if len(sys.argv) > 4 and window.name != sys.argv[4]:
                continue
            node = find(window, sys.argv[3])
            if node is not None:
                pyatspi.setTimeout(1500, 1500)
                try:
                    node.queryAction().doAction(0)
                except Exception:  # the menu it opened is still up
                    pass
                return 0
        return 3
    return 1


if __name__ == "__main__":
    sys.exit(main())
