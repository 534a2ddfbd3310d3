#!/usr/bin/python3
"""An assistive-technology client (pyatspi) for atspi_check.sh. usage:
  atspi_check.py inspect CELL=TEXT...   the app "Plenko": cells with these texts, the "Add sheet"
                                        button and the selected "Sheet1" tab
  atspi_check.py add                    runs the "Add sheet" button's action; a tab is announced
  atspi_check.py expect CELL TEXT       waits until the cell's text is TEXT
  atspi_check.py tabs                   prints the sheet tabs as one line of JSON: name, extents
                                        on the screen and whether the tab is selected"""
import json
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def find_app(seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Plenko":
                return app
        time.sleep(0.2)
    fail("no application named Plenko")


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def nodes_named(nodes, name, role=None):
    return [n for n in nodes if n.name == name and (role is None or n.getRoleName() == role)]


def one(nodes, name, role):
    found = nodes_named(nodes, name, role)
    if len(found) != 1:
        fail("expected one %s named %r, found %d" % (role, name, len(found)))
    return found[0]


def text_of(node):
    t = node.queryText()
    return t.getText(0, -1)


def inspect(app, wanted):
    nodes = list(walk(app))
    frames = [c for c in app if c.getRoleName() == "frame"]
    if len(frames) != 1:
        fail("expected one frame, found %d" % len(frames))
    for item in wanted:
        name, text = item.split("=", 1)
        cell = one(nodes, name, "table cell")
        if text_of(cell) != text:
            fail("%s reads %r, expected %r" % (name, text_of(cell), text))
        if cell.getState().contains(pyatspi.STATE_DEFUNCT):
            fail("%s is defunct" % name)
    a1 = one(nodes, "A1", "table cell")
    if a1.queryTableCell().position[1:] != (0, 0):
        fail("A1's position is %r" % (a1.queryTableCell().position,))
    attrs = dict(a.split(":", 1) for a in a1.getAttributes())
    if attrs.get("posinset") != "1":
        fail("A1's attributes are %r" % attrs)
    x, y, w, h = a1.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if w <= 0 or h <= 0:
        fail("A1 has no size on screen: %r" % ((x, y, w, h),))
    button = one(nodes, "Add sheet", "push button")
    action = button.queryAction()
    if action.nActions != 1 or action.getName(0) != "click":
        fail("Add sheet's actions: %r" % [action.getName(i) for i in range(action.nActions)])
    tab = one(nodes, "Sheet1", "page tab")
    if not tab.getState().contains(pyatspi.STATE_SELECTED):
        fail("the Sheet1 tab is not selected")
    if tab.parent.getRoleName() != "page tab list":
        fail("the Sheet1 tab lies in a %s" % tab.parent.getRoleName())


def add(app):
    events = []
    pyatspi.Registry.registerEventListener(lambda e: events.append(e.type), "object:children-changed")
    nodes = list(walk(app))
    tabs = one(nodes, "Sheet1", "page tab").parent
    before = tabs.childCount
    action = one(nodes, "Add sheet", "push button").queryAction()
    if not action.doAction(0):
        fail("the action was refused")
    context = GLib.MainContext.default()
    end = time.monotonic() + 10
    while time.monotonic() < end and tabs.childCount <= before:
        context.iteration(False)
        time.sleep(0.01)
    if tabs.childCount != before + 1:
        fail("the tab list has %d tabs, expected %d" % (tabs.childCount, before + 1))
    end = time.monotonic() + 2
    while time.monotonic() < end and "object:children-changed:add" not in events:
        context.iteration(False)
        time.sleep(0.01)
    if "object:children-changed:add" not in events:
        fail("no children-changed:add event, got %r" % events)


def expect(app, name, text):
    end = time.monotonic() + 10
    got = None
    while time.monotonic() < end:
        cells = nodes_named(walk(app), name, "table cell")
        got = text_of(cells[0]) if len(cells) == 1 else None
        if got == text:
            return
        time.sleep(0.2)
    fail("%s reads %r, expected %r" % (name, got, text))


def tabs(app):
    found = [n for n in walk(app) if n.getRoleName() == "page tab list" and n.name == "Sheets"]
    if len(found) != 1:
        fail("expected one page tab list named 'Sheets', found %d" % len(found))
    out = []
    for tab in found[0]:
        x, y, w, h = tab.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out.append({"name": tab.name, "x": x, "y": y, "w": w, "h": h,
                    "selected": tab.getState().contains(pyatspi.STATE_SELECTED)})
    print(json.dumps(out))


def main():
    app = find_app()
    mode = sys.argv[1]
    if mode == "inspect":
        inspect(app, sys.argv[2:])
    elif mode == "add":
        add(app)
    elif mode == "expect":
        expect(app, sys.argv[2], sys.argv[3])
    elif mode == "tabs":
        tabs(app)
    else:
        fail("unknown mode " + mode)


if __name__ == "__main__":
    main()
