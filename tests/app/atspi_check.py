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
                                        bar reports one inserted character and a caret move per key
  atspi_check.py texts WINDOW           the editable texts (formula bar, name box, the palette's
                                        filter and prompt, the tab's rename field), each opened and
                                        typed in (xdotool; WINDOW is the window's id): text at,
                                        before and after offsets for each boundary, the selection, its
                                        event and setting it, character and range extents, offset at
                                        a point"""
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


def text_field(app, name, seconds=10):
    """The one text object named `name` outside the worksheet, once it exists."""
    found = []

    def there():
        found[:] = [n for n in walk_shallow(app) if n.name == name and n.getRoleName() == "text"]
        return len(found) == 1
    if not pump(seconds, there):
        fail("expected one text named %r, found %d" % (name, len(found)))
    return found[0]


def wait_text(field, text, what):
    if not pump(10, lambda: field.queryText().getText(0, -1) == text):
        fail("%s reads %r, expected %r" % (what, field.queryText().getText(0, -1), text))


def check_units(field, what, expected):
    """`expected`: (call, offset, boundary, (text, start, end)) with call "at", "before" or "after"."""
    t = field.queryText()
    calls = {"at": t.getTextAtOffset, "before": t.getTextBeforeOffset, "after": t.getTextAfterOffset}
    for call, offset, boundary, want in expected:
        got = tuple(calls[call](offset, boundary))
        if got != want:
            fail("%s: text %s offset %d, boundary %d is %r, expected %r" % (what, call, offset, boundary, got, want))
    # Every offset lies in the unit at it, for every boundary, and each unit is the text between its ends.
    text = t.getText(0, -1)
    for boundary in (pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END,
                     pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_SENTENCE_END,
                     pyatspi.TEXT_BOUNDARY_LINE_START, pyatspi.TEXT_BOUNDARY_LINE_END):
        for offset in range(len(text)):
            unit, start, end = t.getTextAtOffset(offset, boundary)
            if not (start <= offset < end) or unit != text[start:end]:
                fail("%s: the unit %d at %d is %r" % (what, boundary, offset, (unit, start, end)))


def check_extents(field, what):
    """Each character has a place inside the field; the next lies to its right; the offset at a
    character's centre is that character's; a range covers its characters."""
    t = field.queryText()
    n = t.characterCount
    fx, fy, fw, fh = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    boxes = [t.getCharacterExtents(i, pyatspi.DESKTOP_COORDS) for i in range(n)]
    for i, (x, y, w, h) in enumerate(boxes):
        if w <= 0 or h <= 0 or x < fx - 1 or y < fy - 1 or x + w > fx + fw + 1 or y + h > fy + fh + 1:
            fail("%s: character %d at %r lies outside the field at %r" % (what, i, (x, y, w, h), (fx, fy, fw, fh)))
        if i > 0 and abs(boxes[i - 1][0] + boxes[i - 1][2] - x) > 1:
            fail("%s: character %d at %r does not follow %r" % (what, i, (x, y, w, h), boxes[i - 1]))
        at = t.getOffsetAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS)
        if at != i:
            fail("%s: the offset at character %d's centre is %d" % (what, i, at))
    x, y, w, h = t.getRangeExtents(0, n, pyatspi.DESKTOP_COORDS)
    if n and (x != boxes[0][0] or abs(x + w - (boxes[-1][0] + boxes[-1][2])) > 1):
        fail("%s: the whole text's extents %r, its characters %r" % (what, (x, y, w, h), boxes))
    if t.getOffsetAtPoint(fx + fw + 50, fy + fh // 2, pyatspi.DESKTOP_COORDS) != -1:
        fail("%s: a point right of the field has an offset" % what)


def check_selection(field, what, want):
    t = field.queryText()
    if want is None:
        if t.getNSelections() != 0:
            fail("%s has %d selections, expected none" % (what, t.getNSelections()))
        return
    if t.getNSelections() != 1 or tuple(t.getSelection(0)) != want[1:] or t.getText(*want[1:]) != want[0]:
        fail("%s's selection is %r (%d), expected %r" % (what, tuple(t.getSelection(0)), t.getNSelections(), want))


def key(*names):
    run_while_pumping(["xdotool", "key", "--delay", "60"] + list(names))


def type_text(text):
    run_while_pumping(["xdotool", "type", "--delay", "60", text])


def texts(app, window):
    events = []
    listener = lambda e: events.append((e.type, e.source.name if e.source else "", e.any_data
                                        if isinstance(e.any_data, str) else None))
    pyatspi.Registry.registerEventListener(listener, "object:text-changed", "object:text-selection-changed")
    B = pyatspi

    # The cell editor through the formula bar.
    type_text("ab cd. Ef")
    bar = text_field(app, "Formula bar")
    wait_text(bar, "ab cd. Ef", "the formula bar")
    check_units(bar, "the formula bar", [
        ("at", 0, B.TEXT_BOUNDARY_CHAR, ("a", 0, 1)), ("at", 9, B.TEXT_BOUNDARY_CHAR, ("", 9, 9)),
        ("before", 4, B.TEXT_BOUNDARY_CHAR, ("c", 3, 4)), ("after", 4, B.TEXT_BOUNDARY_CHAR, (".", 5, 6)),
        ("at", 4, B.TEXT_BOUNDARY_WORD_START, ("cd. ", 3, 7)), ("before", 4, B.TEXT_BOUNDARY_WORD_START, ("ab ", 0, 3)),
        ("after", 4, B.TEXT_BOUNDARY_WORD_START, ("Ef", 7, 9)), ("at", 4, B.TEXT_BOUNDARY_WORD_END, (" cd", 2, 5)),
        ("at", 8, B.TEXT_BOUNDARY_SENTENCE_START, ("Ef", 7, 9)),
        ("before", 8, B.TEXT_BOUNDARY_SENTENCE_START, ("ab cd. ", 0, 7)),
        ("at", 1, B.TEXT_BOUNDARY_SENTENCE_END, ("ab cd.", 0, 6)),
        ("at", 5, B.TEXT_BOUNDARY_LINE_START, ("ab cd. Ef", 0, 9)), ("before", 5, B.TEXT_BOUNDARY_LINE_START, ("", 0, 0)),
        ("after", 5, B.TEXT_BOUNDARY_LINE_START, ("", 9, 9)), ("at", 9, B.TEXT_BOUNDARY_LINE_END, ("ab cd. Ef", 0, 9)),
    ])
    check_extents(bar, "the formula bar")
    check_selection(bar, "the formula bar", None)
    events.clear()
    key("shift+Left", "shift+Left")
    if not pump(10, lambda: bar.queryText().getNSelections() == 1 and tuple(bar.queryText().getSelection(0)) == (7, 9)):
        fail("Shift+Left twice left the selection %r" % (tuple(bar.queryText().getSelection(0)),))
    check_selection(bar, "the formula bar", ("Ef", 7, 9))
    if bar.queryText().caretOffset != 7:
        fail("the formula bar's caret is at %d after Shift+Left twice" % bar.queryText().caretOffset)
    pump(0.5)
    if not any(e[0] == "object:text-selection-changed" and e[1] == "Formula bar" for e in events):
        fail("no text-selection-changed for the formula bar: %r" % events)
    # A selection asked for is placed in the edit.
    if not bar.queryText().setSelection(0, 0, 2):
        fail("the formula bar refused a selection")
    if not pump(10, lambda: tuple(bar.queryText().getSelection(0)) == (0, 2)):
        fail("the selection asked for is %r" % (tuple(bar.queryText().getSelection(0)),))
    check_selection(bar, "the formula bar", ("ab", 0, 2))
    key("Escape")

    # The name box: what is typed reaches its text; it reads the selection's reference again once closed.
    key("ctrl+g")
    box = text_field(app, "Name box")
    pump(10, lambda: box.getState().contains(pyatspi.STATE_FOCUSED))
    reference = box.queryText().getText(0, -1)
    check_selection(box, "the open name box", (reference, 0, len(reference)))
    events.clear()
    type_text("Z50")
    wait_text(box, "Z50", "the name box")
    key("BackSpace")
    wait_text(box, "Z5", "the name box")
    pump(0.5)
    mine = [(e[0], e[2]) for e in events if e[1] == "Name box" and e[0].startswith("object:text-changed")]
    inserted = [d for t, d in mine if t == "object:text-changed:insert"]
    removed = [d for t, d in mine if t == "object:text-changed:delete"]
    # Keys that arrive within one frame may be told as one insertion.
    if "".join(inserted) != "Z50" or removed != [reference, "0"]:
        fail("the name box's text changes: %r" % mine)
    check_units(box, "the name box", [("at", 1, B.TEXT_BOUNDARY_CHAR, ("5", 1, 2)),
                                      ("at", 1, B.TEXT_BOUNDARY_WORD_START, ("Z5", 0, 2)),
                                      ("at", 0, B.TEXT_BOUNDARY_LINE_START, ("Z5", 0, 2))])
    check_extents(box, "the name box")
    key("Escape")
    wait_text(box, reference, "the closed name box")

    # The palette's filter, then the prompt of its "New sheet" command.
    key("ctrl+k")
    query = text_field(app, "Command")
    type_text("new sh")
    wait_text(query, "new sh", "the palette's filter")
    check_units(query, "the palette's filter", [("at", 4, B.TEXT_BOUNDARY_WORD_START, ("sh", 4, 6)),
                                                ("before", 4, B.TEXT_BOUNDARY_WORD_START, ("new ", 0, 4))])
    check_extents(query, "the palette's filter")
    key("shift+Home")
    pump(10, lambda: query.queryText().getNSelections() == 1)
    check_selection(query, "the palette's filter", ("new sh", 0, 6))
    type_text("new sheet")
    pump(1)
    key("Return")
    prompt = text_field(app, "Name")
    pump(10, lambda: prompt.getState().contains(pyatspi.STATE_FOCUSED))
    type_text("Q1 costs")
    wait_text(prompt, "Q1 costs", "the name prompt")
    check_units(prompt, "the name prompt", [("at", 4, B.TEXT_BOUNDARY_WORD_START, ("costs", 3, 8)),
                                            ("at", 0, B.TEXT_BOUNDARY_LINE_START, ("Q1 costs", 0, 8))])
    check_extents(prompt, "the name prompt")
    key("ctrl+a")
    pump(10, lambda: prompt.queryText().getNSelections() == 1)
    check_selection(prompt, "the name prompt", ("Q1 costs", 0, 8))
    key("Escape")
    pump(0.5)

    # The first tab's rename field, from its menu (a right press on the tab, then "Rename").
    run_while_pumping(["xdotool", "mousemove", "--window", window, "40", "785", "click", "3"])
    pump(0.4)
    run_while_pumping(["xdotool", "mousemove", "--window", window, "50", "544", "click", "1"])
    field = text_field(app, "Rename sheet")
    pump(10, lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    sheet = field.queryText().getText(0, -1)
    check_selection(field, "the rename field", (sheet, 0, len(sheet)))
    check_units(field, "the rename field", [("at", 0, B.TEXT_BOUNDARY_CHAR, (sheet[0], 0, 1))])
    check_extents(field, "the rename field")
    key("Escape")
    pyatspi.Registry.deregisterEventListener(listener, "object:text-changed", "object:text-selection-changed")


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
    elif mode == "texts":
        texts(app, sys.argv[2])
    else:
        fail("unknown mode " + mode)


if __name__ == "__main__":
    main()
