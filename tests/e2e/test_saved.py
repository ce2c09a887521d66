#!/usr/bin/env python3
"""heapscout end to end: a saved scan in the real window (--import). What
ncdu -o writes of a tree shows in the files, folders and browse views as the
scan of the tree itself shows it, and prints the same report; the status line
ends with the time of the saved scan; F5 and Delete say that a saved scan
offers no refresh and no delete; a broken file is an error on standard error,
status 2, before any window opens. Usage: test_saved.py CASE; each case is one
ctest test on an Xvfb of its own."""
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support"))
sys.path.insert(0, HERE)
import heapscout_app as hs  # noqa: E402
import test_heapscout as th  # noqa: E402
import test_trash as tt  # noqa: E402
import tslrun  # noqa: E402

check = th.check
TREE = [
    ("big.bin", 96 * 1024, 3600 * 30),
    ("f/i.bin", 48 * 1024, 3600 * 30),
    ("f/g/deep.txt", 12 * 1024, 3600 * 30),
    ("small.log", 3 * 1024, 3600 * 30),
]
LIST = (20, 78, 920, 232)    # the list's place in the default window
STATUS = (21, 327, 939, 355)  # the status line
SWITCH = (875, 60)           # "Show ..."


def ncdu_export(root):
    """ncdu's export of root, in the test's own scratch folder; its name and
    the time it holds as the status line shows it."""
    if shutil.which("ncdu") is None:
        th.skip("ncdu is not installed (scripts/setup.sh installs it)")
    out = hs.scratch_dir("hs-saved-").join("tree.json")
    subprocess.run(["ncdu", "-e", "-o", out, root], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    with open(out, "rb") as f:
        header = json.loads(f.read().decode("utf-8", "surrogateescape"))[2]
    return out, time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(header["timestamp"]))


def saved(path, args=()):
    """The window on the saved scan at path; its directory word is an empty
    folder of its own, which --import leaves unscanned."""
    return hs.Heapscout(list(args) + ["--import", path], fixture=hs.new_fixture([]))


def ink_rows(rows, x1, y1, x2, y2):
    """The rectangle as rows of '#' (ink) and '.' (its top left pixel's
    colour)."""
    background = rows[y1][x1]
    return ["".join("#" if not th.near(rows[y][x], background, 60) else "." for x in range(x1, x2))
            for y in range(y1, y2)]


def ends_with_text(app, text):
    """Whether the status line ends with text: the entry, given text and left,
    shows ink that the status line holds at its right end, in the same font."""
    status, typed, want = tt.typed_ink(app, text, leave=lambda: app.key("Tab"))
    line = ink_rows(status.rows, *STATUS)
    right = max((row.rfind("#") for row in line), default=-1)
    check(want and right >= 0, "nothing typed or nothing in the status line")
    width = len(want[0])
    # The typed text's rows, found in the status line ending where its ink ends.
    found = any(all(line[top + i][right + 1 - width:right + 1] == want[i] for i in range(len(want)))
                for top in range(len(line) - len(want) + 1))
    th.save("saved-status", status)
    th.save("saved-status-typed", typed)
    check(found, "the status line does not end with %r" % text)


def case_same():
    """The saved scan of a tree shows as the scan of the tree in the files,
    folders and browse views, and the window prints the same report."""
    root = tt.fixture(TREE)
    export, _ = ncdu_export(root)
    windows = {
        # The scan's window is given the tree as its directory word, so that
        # it leaves the tree to the next one.
        "scanned": lambda args: hs.Heapscout(args + [root], fixture=hs.new_fixture([]), scan_fixture=False),
        "saved": lambda args: saved(export, args),
    }
    try:
        for view in ("files", "folders", "browse"):
            shown = {}
            for name, start in windows.items():
                with start(["--read-only", "--view", view]) as app:
                    report = app.wait_reports(1)[0]
                    picture = app.wait_drawn()
                    th.save("saved-%s-%s" % (name, view), picture)
                    shown[name] = (report, picture.crop(*LIST).rows)
            check(shown["saved"][0] == shown["scanned"][0],
                  "%s: the saved scan's report %r is not the scan's %r" % (view, shown["saved"][0], shown["scanned"][0]))
            check(shown["saved"][1] == shown["scanned"][1], "%s: the saved scan's list differs from the scan's" % view)
    finally:
        hs.remove_dir(root)


def case_status():
    """The status line ends with the time of the saved scan, in UTC."""
    root = tt.fixture(TREE)
    export, stamp = ncdu_export(root)
    hs.remove_dir(root)
    with saved(export) as app:
        ends_with_text(app, "saved scan of " + stamp)


def case_refuse():
    """F5 in the browse view and Delete in the files view change nothing and
    say that a saved scan offers neither."""
    root = tt.fixture(TREE)
    export, _ = ncdu_export(root)
    with saved(export, ["--view", "browse"]) as app:
        before = tt.select_row(app, 1)
        app.key("F5")
        app.wait_changed(before, area=(20, 320, 920, 40), what="the status line after F5")
        ends_with_text(app, "no refresh: its tree need not be this machine's")
    with saved(export) as app:
        before = tt.select_row(app, 1)
        app.key("Delete")
        app.wait_changed(before, area=(20, 320, 920, 40), what="the status line after Delete")
        ends_with_text(app, "no delete: its files need not be this machine's")
    check(all(os.path.exists(os.path.join(root, name)) for name, _, _ in TREE), "a file of the tree went")
    hs.remove_dir(root)


def case_broken():
    """A broken saved scan: an error naming the file and the place, status 2,
    nothing on standard output and no window."""
    out = hs.scratch_dir("hs-saved-broken-")
    for name, data in (("cut.json", b'[1,2,{"timestamp":1},\n[{"name":"/x"},\n{"name":"f","asize":'),
                       ("wrong.json", b'[1,2,{},\n[{"name":"/x"},\n{"name":"f","asize":"big"}]]')):
        path = out.join(name)
        with open(path, "wb") as f:
            f.write(data)
        status, stdout, stderr = hs.run_to_end(["--import", path])
        check(status == 2, "%s: status %r" % (name, status))
        check(stdout == "", "%s: printed %r" % (name, stdout))
        check(("%s: line 3, column" % name) in stderr.replace(path, name), "%s: the error %r" % (name, stderr))
        check(hs.find_windows() == [], "%s: a window is left" % name)


REPORT = os.path.join(hs.BUILD, "heapscout-report.exe" if hs.WINE else "heapscout-report")
WARNING = (190, 40, 30)  # growth without a theme
CHANGE_HEADER = (70, 88)
AGE_HEADER = (340, 88)
AGE_MARKER = (348, 83, 369, 94)  # where the Age header shows the sort marker
# The browse view's change column's header, at the right end of the list.
CHANGE_COLUMN_HEADER = (850, 82, 930, 94)


def warned(picture, row):
    """Whether row of the list holds text in the growth colour."""
    y = th.table_row_y(row)
    return any(th.near(picture.rows[yy][x], WARNING, 40) for yy in range(y - 6, y + 6) for x in range(24, 930))


def inked(picture, row):
    y = th.table_row_y(row)
    background = picture.rows[y - 7][600]
    return any(not th.near(picture.rows[yy][x], background, 60) for yy in range(y - 6, y + 6) for x in range(24, 930))


def changed_since_export():
    """A fixture tree saved with heapscout-report --export, then changed:
    big.bin grown by 200 KiB, f/i.bin gone. Returns the tree and the export."""
    root = tt.fixture(TREE)
    old = hs.scratch_dir("hs-saved-old-").join("old.json")
    made = subprocess.run(tslrun.command(REPORT, ["--export", old, root]), env=tslrun.environment(),
                          capture_output=True)
    check(made.returncode == 0, "heapscout-report --export: %r" % (made.stderr,))
    with open(os.path.join(root, "big.bin"), "ab") as f:
        f.write(b"g" * 200 * 1024)
    os.remove(os.path.join(root, "f", "i.bin"))
    return root, old


def case_changes():
    """--compare: the changes view lists what changed since the saved scan
    against the window's own scan, growth in the warning colour, and sorts
    by a click on a header."""
    root, old = changed_since_export()
    with hs.Heapscout(["--read-only", "--view", "changes", "--compare", old], fixture=root) as app:
        shown = app.wait_drawn()
        th.save("saved-changes", shown)
        check(warned(shown, 0), "the grown file is not in the warning colour")
        check(inked(shown, 1) and not warned(shown, 1), "the gone file is not listed plainly")
        check(not inked(shown, 2), "more than the two changes listed")
        tt.click_and_wait(app, *CHANGE_HEADER, what="sorted by the change")
        reversed_order = tt.click_and_wait(app, *CHANGE_HEADER, what="sorted by the change the other way")
        th.save("saved-changes-reversed", reversed_order)
        check(not warned(reversed_order, 0) and warned(reversed_order, 1), "the shrink does not come first")
        # The age of what is there now, newest first, and none for what is gone.
        by_age = tt.click_and_wait(app, *AGE_HEADER, what="sorted by the age")
        check(warned(by_age, 0) and not warned(by_age, 1), "the file that is there does not come first by age")
        marker = lambda picture: any("#" in row for row in ink_rows(picture.rows, *AGE_MARKER))  # noqa: E731
        check(marker(by_age) and not marker(reversed_order), "the Age header does not show the order")
        th.save("saved-changes-by-age", by_age)


def case_browse_changes():
    """--compare in the browse view: a change column beside the names, the
    folder's children that grew in the warning colour, those that shrank or
    stayed plain."""
    root, old = changed_since_export()
    with hs.Heapscout(["--read-only", "--view", "browse", "--compare", old], fixture=root) as app:
        shown = app.wait_drawn()
        th.save("saved-browse-changes", shown)
        # Rows by size: big.bin (grown), f/ (shrunk), small.log (the same).
        check(warned(shown, 0), "the grown file is not in the warning colour")
        check(inked(shown, 1) and not warned(shown, 1), "the shrunk folder is not shown plainly")
        check(inked(shown, 2) and not warned(shown, 2), "the unchanged file is not shown plainly")
        header = ink_rows(shown.rows, *CHANGE_COLUMN_HEADER)
        check(any("#" in row for row in header), "no change column's header:\n" + "\n".join(header))


CASES = {"same": case_same, "status": case_status, "refuse": case_refuse, "broken": case_broken,
         "changes": case_changes, "browse_changes": case_browse_changes}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: %s CASE, of %r" % (sys.argv[0], sorted(CASES)))
        sys.exit(2)
    hs.private_display()
    try:
        CASES[sys.argv[1]]()
    except th.Skipped as skipped:
        print("skip:", skipped)
        sys.exit(tslrun.SKIP_STATUS)
    print("ok", sys.argv[1])
