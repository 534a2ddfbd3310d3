#!/usr/bin/python3
"""An assistive-technology client (pyatspi) for atspi_check.sh. usage:
  atspi_check.py inspect CELL=TEXT...   the app "Plenko": cells with these texts, the "Add sheet"
                                        button and the selected "Sheet1" tab
  atspi_check.py add                    runs the "Add sheet" button's action; a tab is announced
  atspi_check.py expect CELL TEXT       waits until the cell's text is TEXT
  atspi_check.py tabs                   prints the sheet tabs as one line of JSON: name, extents
                                        on the screen and whether the tab is selected
  atspi_check.py table                  the worksheet "Sheet1" answers as a table that manages
                                        its cells; header queries answer (empty arrays); every
                                        cell on screen gives its own row and column, as a table
                                        cell and through its index in the table
  atspi_check.py status TEXT            the status bar, last in the window, reads a line holding
                                        TEXT, and the notification before it, on screen, is
                                        named TEXT
  atspi_check.py editable               the formula bar and the name box are editable texts
  atspi_check.py pagedown N             presses Page Down N times (xdotool): each gives a handful
                                        of events, the new cell focused, no children-changed
  atspi_check.py typing TEXT            types TEXT into the current cell (xdotool): the formula
                                        bar reports one inserted character and a caret move per key"""
import json
import subprocess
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


def pump(seconds, until=None):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        if until is not None and until():
            return True
        time.sleep(0.005)
    return until is not None and until()


def run_while_pumping(command):
    """Runs a command (xdotool) while answering the bus, and returns when it is done."""
    proc = subprocess.Popen(command)
    pump(30, lambda: proc.poll() is not None)
    if proc.wait() != 0:
        fail("%r failed" % (command,))


def table(app):
    sheets = [n for n in walk_shallow(app) if n.getRoleName() == "table"]
    if len(sheets) != 1 or sheets[0].name != "Sheet1":
        fail("expected one table named Sheet1, found %r" % [t.name for t in sheets])
    sheet = sheets[0]
    if not sheet.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS):
        fail("the worksheet does not manage its descendants")
    t = sheet.queryTable()
    if t.nRows < 100 or t.nColumns < 26:
        fail("the table is %d by %d" % (t.nRows, t.nColumns))
    a1 = t.getAccessibleAt(0, 0)
    if a1 is None or a1.name != "A1":
        fail("the cell at (0, 0) is %r" % (a1 and a1.name))
    b3 = t.getAccessibleAt(2, 1)
    if b3 is None or b3.name != "B3" or b3.queryTableCell().position[1:] != (2, 1):
        fail("the cell at (2, 1) is %r" % (b3 and b3.name))
    header = t.getColumnHeader(1)
    if header is None or header.name != "Column B":
        fail("column 1's header is %r" % (header and header.name))
    cell = a1.queryTableCell()
    for _ in range(20):
        if list(cell.columnHeaderCells) != [] or list(cell.rowHeaderCells) != []:
            fail("A1 names header cells")
    if t.getAccessibleAt(5000, 0) is not None:
        fail("a cell far off screen was handed out")
    # Every cell on screen, each in a row object of its own: its row and column are its own (from
    # its name), asked of the cell and of the table by the cell's index.
    cells = 0
    for row in sheet:
        for c in row:
            if c is None or c.getRoleName() != "table cell":
                continue
            letters = c.name.rstrip("0123456789")
            col = 0
            for ch in letters:
                col = col * 26 + ord(ch) - ord("A") + 1
            want = (int(c.name[len(letters):]) - 1, col - 1)
            if tuple(c.queryTableCell().position[1:]) != want:
                fail("%s's table-cell position is %r" % (c.name, c.queryTableCell().position))
            attrs = dict(a.split(":", 1) for a in c.getAttributes())
            index = int(attrs.get("table-cell-index", "-1"))
            if (t.getRowAtIndex(index), t.getColumnAtIndex(index)) != want:
                fail("%s's index %d gives row %d, column %d" %
                     (c.name, index, t.getRowAtIndex(index), t.getColumnAtIndex(index)))
            cells += 1
    if cells < 20:
        fail("only %d cells on screen" % cells)


def status(app, text):
    """Waits (5 s) for the status bar and its notification to hold the message."""
    end = time.monotonic() + 5
    seen = None
    while time.monotonic() < end:
        frame = app[0]
        bar, notice = frame[frame.childCount - 1], frame[frame.childCount - 2]
        if bar is not None and notice is not None and bar.getRoleName() == "status bar":
            seen = (bar.name, notice.getRoleName(), notice.name,
                    notice.getState().contains(pyatspi.STATE_SHOWING))
            if text in bar.name and seen[1:] == ("notification", text, True):
                if text_of(notice) != text:
                    fail("the notification's text is %r" % text_of(notice))
                return
        time.sleep(0.1)
    fail("the status bar and its notification are %r, not %r" % (seen, text))


def walk_shallow(app):
    """Every object except a managed table's rows and cells."""
    stack = [app]
    while stack:
        node = stack.pop()
        yield node
        if node.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS):
            continue
        stack.extend(c for c in node if c is not None)


def editable(app):
    nodes = list(walk_shallow(app))
    for name in ("Formula bar", "Name box"):
        field = one(nodes, name, "text")
        state = field.getState()
        if not state.contains(pyatspi.STATE_EDITABLE) or state.contains(pyatspi.STATE_READ_ONLY):
            fail("%s is not editable" % name)


def pagedown(app, times):
    events = []
    listener = lambda e: events.append((e.type, e.source.name if e.source else "", e.source_role, e.detail1))
    pyatspi.Registry.registerEventListener(listener, "object", "window", "focus")
    pump(1)
    events.clear()
    for i in range(times):
        before = len(events)
        run_while_pumping(["xdotool", "key", "Page_Down"])
        # The new current cell is told: wait for it, then a little for anything after it.
        told = lambda: any(e[0] == "object:state-changed:focused" and e[2] == pyatspi.ROLE_TABLE_CELL and e[3] == 1
                           for e in events[before:])
        if not pump(10, told):
            fail("Page Down %d told no new cell: %r" % (i + 1, events[before:]))
        pump(0.5)
        mine = events[before:]
        if len(mine) > 20:
            fail("Page Down %d gave %d events: %r" % (i + 1, len(mine), mine[:30]))
        changes = [e for e in mine if e[0].startswith("object:children-changed")]
        if changes:
            fail("Page Down %d changed children: %r" % (i + 1, changes))
        focused = [e for e in mine if e[0] == "object:state-changed:focused" and e[2] == pyatspi.ROLE_TABLE_CELL
                   and e[3] == 1]
        if not focused:
            fail("Page Down %d focused no cell: %r" % (i + 1, mine))
        print("Page Down %d: %d events, focus on %s" % (i + 1, len(mine), focused[-1][1]))
    pyatspi.Registry.deregisterEventListener(listener, "object", "window", "focus")


def typing(app, text):
    events = []
    listener = lambda e: events.append((e.type, e.source.name if e.source else "", e.detail1, e.detail2,
                                        e.any_data if isinstance(e.any_data, str) else None))
    pyatspi.Registry.registerEventListener(listener, "object:text-changed", "object:text-caret-moved")
    pump(0.5)
    events.clear()
    for ch in text:
        run_while_pumping(["xdotool", "type", ch])
    want = len(text)
    bar = lambda: [e for e in events if e[1] == "Formula bar"]
    pump(10, lambda: len([e for e in bar() if e[0] == "object:text-caret-moved"]) >= want)
    inserts = [e for e in bar() if e[0] == "object:text-changed:insert"]
    carets = [e for e in bar() if e[0] == "object:text-caret-moved"]
    if [e[4] for e in inserts] != list(text) or [e[2] for e in inserts] != list(range(len(text))):
        fail("the formula bar's inserts: %r" % inserts)
    if [e[3] for e in inserts] != [1] * len(text):
        fail("inserts of more than the typed character: %r" % inserts)
    if [e[2] for e in carets][-want:] != list(range(1, want + 1)):
        fail("the formula bar's caret moves: %r" % carets)
    if any(e[0] == "object:text-changed:delete" for e in bar()):
        fail("typing deleted text: %r" % bar())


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
    elif mode == "table":
        table(app)
    elif mode == "status":
        status(app, sys.argv[2])
    elif mode == "editable":
        editable(app)
    elif mode == "pagedown":
        pagedown(app, int(sys.argv[2]))
    elif mode == "typing":
        typing(app, sys.argv[2])
    else:
        fail("unknown mode " + mode)


if __name__ == "__main__":
    main()
