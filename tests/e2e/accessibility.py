#!/usr/bin/python3
# The runner read and driven as a screen reader does, through AT-SPI alone: the test tree
# found by its name, every test but TestDsgnVsRtmPPI unticked, a run, that test's outcome
# read from its cell, its failure and message from the failure list, and the counters.
# Usage: RUNNER_WINDOW=ID accessibility.py atspi|keyboard DPI
#   atspi:    every step through AT-SPI actions (Toggle, Press); then a run during which a
#             second reader comes and goes
#   keyboard: every step typed with xdotool, each checked by what AT-SPI reports; then a
#             run of every test, whose test form Esc closes
# Every wait polls AT-SPI for the state it waits for, up to a bound, and says what it saw.

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

ESCAPE_KEYSYM = 0xFF1B

TEST = "TestDsgnVsRtmPPI"
# What that test's check says at any density but 120, the one the test form was laid out at.
MESSAGE = "Design time PixelsPerInch not {dpi} DPI"
LIMIT = 20.0  # seconds: no step of a run of eight tests takes near as long


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, limit=LIMIT):
    """Polls probe() until it returns something true; fails naming `what` after `limit`."""
    deadline = time.monotonic() + limit
    last = None
    while True:
        try:
            last = probe()
        except Exception as error:  # the object went away between two reads
            last = None
            seen = repr(error)
        else:
            seen = repr(last)
        if last:
            return last
        if time.monotonic() > deadline:
            fail("%s: not within %gs (last seen: %s)" % (what, limit, seen))
        time.sleep(0.05)


def walk(node, depth=0):
    """Every object below node, depth first (a view's cells are its children)."""
    if node is None or depth > 40:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "TestProgram":
            return app
    return None


def find(root, role, name=None, prefix=None):
    for node in walk(root):
        if node.getRole() != role:
            continue
        if name is not None and node.name != name:
            continue
        if prefix is not None and not node.name.startswith(prefix):
            continue
        return node
    return None


def window(app):
    return wait_for("the runner window 'DUnit'", lambda: find(app, pyatspi.ROLE_FRAME, "DUnit"))


def do_action(node, wanted):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == wanted:
            try:
                done = action.doAction(i)
            except GLib.Error as error:
                fail("'%s' %s: no answer (%s)" % (node.name, wanted, error.message))
            if not done:
                fail("'%s' refused its %s action" % (node.name, wanted))
            return
    names = [action.getName(i) for i in range(action.nActions)]
    fail("'%s' offers no %s action (only %s)" % (node.name, wanted, names))


def cells(view):
    """The view's cells of its first column by row, as AT-SPI's table gives them."""
    table = view.queryTable()
    return [table.getAccessibleAt(row, 0) for row in range(table.nRows)]


def test_cell(tree):
    """The tree's cell of TEST, whose text is the name, a comma and the outcome."""
    for cell in cells(tree):
        if cell is not None and cell.name.split(",")[0] == TEST:
            return cell
    return None


def test_names(tree):
    """The tests' names in the order the tree shows them (its rows but the two suites)."""
    return [cell.name.split(",")[0] for cell in cells(tree)[2:]]


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def counter(frame, caption):
    """The counter's value as its name says it: 'Failures: 1'."""
    node = find(frame, pyatspi.ROLE_LABEL, prefix=caption + ": ")
    return node.name if node else None


def selection_count(frame):
    for node in walk(frame):
        if node.getRole() == pyatspi.ROLE_LABEL and node.name.endswith("tests selected"):
            return node.name
    return None


def press(frame, button):
    """Presses the toolbar button of that name through its action; the call must answer
    at once, whatever the command goes on to do."""
    node = wait_for("the %s button" % button,
                    lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, button))
    started = time.monotonic()
    do_action(node, "Press")
    if time.monotonic() - started > 5:
        fail("pressing %s took %.1fs to answer" % (button, time.monotonic() - started))


def shown_form(app):
    """The test form a run shows, a dialog of the program's own."""
    form = wait_for("the test form shown by the run",
                    lambda: next((w for w in app if w is not None and
                                  w.name == "Scaling test form" and
                                  w.getState().contains(pyatspi.STATE_SHOWING)), None))
    if form.getRole() != pyatspi.ROLE_DIALOG:
        fail("the test form is a '%s', not a dialog" % form.getRoleName())
    return form


def finished(frame):
    """What the status bar says once a run ended: 'Finished: 1 run, 1 failure, …'."""
    bar = find(frame, pyatspi.ROLE_STATUS_BAR)
    for node in walk(bar):
        if node.name.startswith("Finished"):
            return node.name
    return None


# A second reader that listens to every event of the desktop, then goes away mid-run.
LISTENER = """
import sys, pyatspi
pyatspi.Registry.registerEventListener(lambda event: None, "object:", "window:", "focus:")
print("listening", flush=True)
pyatspi.Registry.start()
"""


def reader_comes_and_goes(app, frame, tree, dpi):
    """A second reader that appears during a run and is killed while the run waits for its
    test form: the program goes on answering, and the run ends whole."""
    press(frame, "Run")
    form = shown_form(app)
    reader = subprocess.Popen(["/usr/bin/python3", "-c", LISTENER], stdout=subprocess.PIPE,
                              text=True)
    if reader.stdout.readline().strip() != "listening":
        fail("the second reader did not start")
    reader.kill()
    reader.wait(timeout=10)
    wait_for("the test form active", lambda: form.getState().contains(pyatspi.STATE_ACTIVE))
    pyatspi.Registry.generateKeyboardEvent(ESCAPE_KEYSYM, None, pyatspi.KEY_SYM)
    check_outcome(frame, tree, dpi, 8)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True, timeout=10)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=20)


def focused(app):
    for node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def failure_row(failures):
    """The failure list's row of TEST, as the texts of its cells."""
    table = failures.queryTable()
    for row in range(table.nRows):
        texts = [table.getAccessibleAt(row, c).name for c in range(table.nColumns)]
        if texts and texts[0].split(",")[0] == TEST:
            return texts
    return None


def check_outcome(frame, tree, dpi, run):
    """After a run in which TEST failed: its cell, its failure and message, the counters."""
    # The two runs of a pass differ in their number of tests, so a status line that still
    # tells of the last run is not taken for this one's end.
    wait_for("the status line's 'Finished: %d run, 1 failure'" % run,
             lambda: "%d run, 1 failure" % run in (finished(frame) or ""))
    status = wait_for("TestDsgnVsRtmPPI's outcome in its cell",
                      lambda: test_cell(tree).name.endswith(", failed") and test_cell(tree).name)
    if status != TEST + ", failed":
        fail("the cell says '%s', expected '%s, failed'" % (status, TEST))
    failures = find(frame, pyatspi.ROLE_TREE, "Failures") or find(
        frame, pyatspi.ROLE_TREE_TABLE, "Failures")
    if failures is None:
        fail("no failure list named 'Failures'")
    row = wait_for("TestDsgnVsRtmPPI in the failure list", lambda: failure_row(failures))
    message = MESSAGE.format(dpi=dpi)
    if not any(message in text for text in row):
        fail("the failure list's row %s lacks the message '%s'" % (row, message))
    if "ETestFailure" not in row:
        fail("the failure list's row %s does not say ETestFailure" % row)
    expected = {"Tests": "Tests: 8", "Run": "Run: %d" % run, "Failures": "Failures: 1",
                "Errors": "Errors: 0"}
    for caption, value in expected.items():
        if counter(frame, caption) != value:
            fail("the %s counter says '%s', expected '%s'" % (caption, counter(frame, caption),
                                                              value))
    if not (counter(frame, "Time") or "").startswith("Time: "):
        fail("no Time counter")
    return row


def through_atspi(app, dpi):
    frame = window(app)
    tree = wait_for("the test tree 'Tests'", lambda: find(frame, pyatspi.ROLE_TREE, "Tests") or
                    find(frame, pyatspi.ROLE_TREE_TABLE, "Tests"))
    cell = wait_for("TestDsgnVsRtmPPI's cell", lambda: test_cell(tree))
    if cell.name != TEST + ", not run":
        fail("before a run the cell says '%s', expected '%s, not run'" % (cell.name, TEST))
    if not checked(cell):
        fail("TestDsgnVsRtmPPI is not ticked at start")
    press(frame, "Deselect all")
    wait_for("every test unticked", lambda: selection_count(frame) == "0 of 8 tests selected")
    if checked(test_cell(tree)):
        fail("Deselect all left TestDsgnVsRtmPPI ticked")
    do_action(test_cell(tree), "Toggle")
    wait_for("TestDsgnVsRtmPPI ticked", lambda: checked(test_cell(tree)))
    wait_for("one test selected", lambda: selection_count(frame) == "1 of 8 tests selected")
    press(frame, "Run")
    check_outcome(frame, tree, dpi, 1)

    # Every test: Run answers while the run waits for the test form it shows modally (a
    # reader is never kept waiting); the form, a dialog, is closed with Esc sent through
    # AT-SPI's own keyboard.
    press(frame, "Select all")
    wait_for("every test ticked", lambda: selection_count(frame) == "8 of 8 tests selected")
    press(frame, "Run")
    form = shown_form(app)
    if "8 run" in (finished(frame) or ""):
        fail("the run ended before its test form was closed")
    wait_for("the test form active", lambda: form.getState().contains(pyatspi.STATE_ACTIVE))
    pyatspi.Registry.generateKeyboardEvent(ESCAPE_KEYSYM, None, pyatspi.KEY_SYM)
    row = check_outcome(frame, tree, dpi, 8)
    print("atspi at %s ppi: %s; %s; %s, %s" % (dpi, test_cell(tree).name, row[2],
                                             counter(frame, "Run"), counter(frame, "Failures")))
    reader_comes_and_goes(app, frame, tree, dpi)


def give_focus(frame):
    """The runner given the input focus, as a window manager gives it (none runs here)."""
    subprocess.run(["xdotool", "windowfocus", os.environ["RUNNER_WINDOW"]], check=True,
                   timeout=10)
    wait_for("the runner active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))


def through_keyboard(app, dpi):
    frame = window(app)
    tree = wait_for("the test tree 'Tests'", lambda: find(frame, pyatspi.ROLE_TREE, "Tests") or
                    find(frame, pyatspi.ROLE_TREE_TABLE, "Tests"))
    give_focus(frame)
    key("ctrl+alt+d")  # Tests > Deselect all
    wait_for("Ctrl+Alt+D unticked every test",
             lambda: selection_count(frame) == "0 of 8 tests selected")
    key("ctrl+f")  # View > Filter tests
    wait_for("the filter field focused by Ctrl+F",
             lambda: (focused(app) or frame).name == "Filter tests")
    typed(TEST)
    wait_for("the filter typed", lambda: TEST in (focused(app).queryText().getText(0, -1)))
    key("Tab")
    wait_for("Tab into the tree", lambda: focused(app) is not None and
             focused(app).getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
                                        pyatspi.ROLE_TABLE_CELL))
    # The filter shows the root, the suite and the test: down to the test, and tick it.
    key("End")
    wait_for("End made the test current",
             lambda: test_cell(tree).getState().contains(pyatspi.STATE_SELECTED))
    key("space")
    wait_for("Space ticked the test", lambda: checked(test_cell(tree)))
    wait_for("one test selected", lambda: selection_count(frame) == "1 of 8 tests selected")
    key("ctrl+f", "Escape")  # Esc in the filter clears it: every test shows again
    wait_for("Esc cleared the filter", lambda: len(cells(tree)) >= 10)
    key("F9")
    check_outcome(frame, tree, dpi, 1)

    # Every test: the run shows the test form modally, and Esc closes it as a cancel would.
    key("ctrl+alt+a")
    wait_for("Ctrl+Alt+A ticked every test",
             lambda: selection_count(frame) == "8 of 8 tests selected")
    key("F9")
    form = shown_form(app)
    wait_for("the test form active", lambda: form.getState().contains(pyatspi.STATE_ACTIVE))
    key("Escape")
    row = check_outcome(frame, tree, dpi, 8)

    # The tree's sort from the keyboard, as clicks on the Test header would: A to Z, Z to A,
    # then by time and back to suite order. The focus back on the runner once the form is
    # gone, as a window manager would give it.
    give_focus(frame)
    key("ctrl+f", "Tab")
    wait_for("Tab into the tree", lambda: tree.getState().contains(pyatspi.STATE_FOCUSED) or
             (focused(app) is not None and focused(app).getRole() == pyatspi.ROLE_TABLE_CELL))
    suite_order = test_names(tree)
    by_name = sorted(suite_order, key=str.lower)
    for keys, wanted, what in ((["ctrl+alt+n"], by_name, "by name"),
                               (["ctrl+alt+r"], by_name[::-1], "by name, Z to A"),
                               (["ctrl+alt+n", "ctrl+alt+n"], suite_order, "in suite order")):
        key(*keys)
        wait_for("the tests %s after %s" % (what, "+".join(keys)),
                 lambda: test_names(tree) == wanted)
    print("keyboard at %s ppi: %s, %s; %s, %s" % (dpi, test_cell(tree).name, row,
                                                  counter(frame, "Run"),
                                                  counter(frame, "Failures")))


def main():
    mode, dpi = sys.argv[1], sys.argv[2]
    app = wait_for("TestProgram on the accessibility bus", application)
    {"atspi": through_atspi, "keyboard": through_keyboard}[mode](app, dpi)


if __name__ == "__main__":
    main()
