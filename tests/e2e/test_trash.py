#!/usr/bin/env python3
"""heapscout end to end: Delete and Shift+Delete in the real window. Each
window has a home and an XDG data folder of its own, so the trash it uses,
and the one trash-cli reads, is the test's; the fixtures lie in folders of
their own. Usage: test_trash.py SCENARIO CASE; each case is one ctest test
on an Xvfb of its own."""
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support"))
sys.path.insert(0, HERE)
import heapscout_app as hs  # noqa: E402
import test_heapscout as th  # noqa: E402
import tslrun  # noqa: E402

check = th.check


class Skipped(Exception):
    """A case that cannot run here; reported to ctest as skipped."""


def skip(reason):
    raise Skipped(reason)
ROOT = os.geteuid() == 0
# Under wine a link is left where it is (wine opens a link's target in its
# place, so neither its Recycle Bin nor a deletion could take the link alone).
WINE = hs.WINE

# The fixture: the largest file first in the files view, the largest
# folder right after the scanned one in the folders view.
TREE = [
    ("big.bin", 64 * 1024, 3600),
    ("folder/inner.bin", 24 * 1024, 3600),
    ("folder/deeper/more.bin", 8 * 1024, 3600),
    ("a name with spaces \u00fc \u03a9mega.bin", 20 * 1024, 3600),
    ("one/same.bin", 12 * 1024, 3600),
    ("two/same.bin", 10 * 1024, 3600),
    ("small.txt", 100, 3600),
]
CARD = (300, 100, 360, 170)  # the middle of the window, where the dialog's card lies
EMPTY_LIST = (480, 290)      # inside the list, below its rows


class Home:
    """A home and an XDG data folder of the test's own, on the fixtures'
    file system, and what trash-cli lists there."""

    def __init__(self):
        self.dir = hs.temp_dir("hs-trash-home-")
        self.home = self.dir.join("home")
        self.data = self.dir.join("home", ".local", "share")
        os.makedirs(self.data)
        self.env = {"HOME": self.home, "XDG_DATA_HOME": self.data}

    def files(self):
        folder = os.path.join(self.data, "Trash", "files")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def listed(self):
        """trash-list's paths, each once it names what was trashed."""
        if shutil.which("trash-list") is None:
            skip("trash-cli is not installed")
        out = subprocess.run(["trash-list"], env=dict(os.environ, **self.env), capture_output=True, text=True)
        return [line[20:] for line in out.stdout.splitlines()]

    def remove(self):
        self.dir.remove()


def click_and_wait(app, x, y, what):
    """Clicks where the window is to change, and returns its new picture."""
    before = app.wait_drawn()
    app.click(x, y)
    return app.wait_changed(before, what=what)


def fixture(files=TREE):
    """A fixture under a short name, so that a path in the status line fits
    the entry it is read against."""
    root = hs.temp_dir("hs-", "/tmp").path
    tslrun.make_tree(root, files)
    return root


def shown_path(path):
    return th.windows_path(path)


def select_row(app, index):
    """Selects a row of the list with a click, which gives the list the focus."""
    return click_and_wait(app, 300, th.table_row_y(index), "row %d selected" % index) if index else \
        click_row_anyway(app, index)


def click_row_anyway(app, index):
    # Row 0 is selected from the start; a click on it only gives the focus.
    app.click(300, th.table_row_y(index))
    return app.wait_drawn()


def ask(app, keys, what, picture=None):
    """Presses keys (Delete or shift+Delete) and returns the middle of the
    window once the dialog shows there; with picture, the whole window is
    kept under that name."""
    before = app.wait_drawn(area=CARD)
    # One key at a time: under wine keys sent together may run into one.
    for key in keys:
        app.key(key)
    asked = app.wait_changed(before, area=CARD, what=what)
    if picture:
        th.save(picture, app.wait_drawn())
    return asked


def answer(app, keys, asked, what):
    """Answers the dialog (asked: the middle of the window as ask gave it)
    with keys; returns the middle of the window once it has changed."""
    for key in keys:
        app.key(key)
    return app.wait_changed(asked, area=CARD, what=what)


def ink_mask(rows, x1, y1, x2, y2):
    """The pixels of a rectangle that differ from its top left pixel, cut to
    their bounding box, as rows of '#' and '.'."""
    background = rows[y1][x1]
    marks = [["#" if not th.near(rows[y][x], background, 60) else "." for x in range(x1, x2)] for y in range(y1, y2)]
    lines = [i for i, row in enumerate(marks) if "#" in row]
    if not lines:
        return []
    columns = [i for i in range(x2 - x1) if any(row[i] == "#" for row in marks)]
    return ["".join(row[columns[0]:columns[-1] + 1]) for row in marks[lines[0]:lines[-1] + 1]]


def typed_ink(app, text, leave=None):
    """The window before and after text is typed into the entry and the entry
    is left, and the ink the typed text shows there: the status line holds
    the same ink when it reads text, in the same font. leave leaves the
    entry (by default a click on the list's empty part, which also takes
    the entry's cursor away)."""
    status = app.wait_drawn()
    entry = status.crop(110, 10, 500, 34)
    app.click(*hs.ENTRY)
    app.key("ctrl+a")
    app.type(text)
    if leave is None:
        app.click(*EMPTY_LIST)
    else:
        leave()
    app.wait_changed(entry, area=(110, 10, 500, 34), what="the text typed into the entry")
    typed = app.wait_drawn()
    return status, typed, ink_mask(typed, 116, 15, 602, 40)


def check_status(app, text):
    """That the status line reads text."""
    status, typed, want = typed_ink(app, text)
    got = ink_mask(status, 21, 327, 939, 355)
    th.save("trash-status", status)
    th.save("trash-status-typed", typed)
    check(want and got == want, "the status line does not read %r" % text)


def trashed_as(home, name):
    """The entries of the home trash of that name: natively name, name.2 and
    so on for repeats, under wine name and name-SOMETHING."""
    return [entry for entry in home.files() if entry == name or entry.startswith((name + ".", name + "-"))]


def start(home, root, args=()):
    return hs.Heapscout(list(args), fixture=root, env=home.env)


# --- moving to the trash -------------------------------------------------------

def trash_file(home):
    root = fixture()
    big = os.path.join(root, "big.bin")
    with start(home, root) as app:
        select_row(app, 0)
        asked = ask(app, ["Delete"], "the dialog asks", picture="trash-asked")
        answer(app, ["Return"], asked, "the dialog answered")
        tslrun.wait_for(lambda: not os.path.exists(big), 10 * hs.SLOW, "big.bin gone from the fixture")
        check(trashed_as(home, "big.bin") == ["big.bin"], "the trash holds %r" % home.files())
        check(shown_path(big) in home.listed() or WINE and big in home.listed(), "trash-list: %r" % home.listed())
        check_status(app, "moved %s to the trash (64.0 KiB)" % shown_path(big))
        # Without a new scan the totals follow: those of a fresh scan of the
        # same tree without the file, after a switch of the view and back.
        folders = click_and_wait(app, *th.LISTING_BUTTON, "the folders shown")
        for view in ("browse", "map", "types"):
            click_and_wait(app, *th.LISTING_BUTTON, "the %s view shown" % view)
        after = click_and_wait(app, *th.LISTING_BUTTON, "the files shown again")
        check(len(app.reports()) == 1, "the trash printed a report")
    without = [f for f in TREE if f[0] != "big.bin"]
    with start(home, fixture(without)) as fresh:
        check(th.status_strip(fresh.wait_drawn()) == th.status_strip(after),
              "the totals after the trash are not those of the tree without it")
    # Every folder's size and file count too: the Size and Type columns of
    # the folders (their names differ with the fixture's).
    with start(home, fixture(without), ["--dirs"]) as fresh:
        counted = fresh.wait_drawn()
        for left, right in ((22, 117), (177, 289)):
            check(counted.crop(left, 100, right - left, 200) == folders.crop(left, 100, right - left, 200),
                  "the folders' column at x %d is not that of the tree without the file" % left)


def trash_folder(home):
    root = fixture()
    folder = os.path.join(root, "folder")
    with start(home, root, ["--dirs"]) as app:
        select_row(app, 1)
        asked = ask(app, ["Delete"], "the dialog asks about the folder")
        answer(app, ["Return"], asked, "the dialog answered")
        tslrun.wait_for(lambda: not os.path.exists(folder), 10 * hs.SLOW, "the folder gone from the fixture")
        check(trashed_as(home, "folder") == ["folder"], "the trash holds %r" % home.files())
        check(os.path.getsize(os.path.join(home.data, "Trash", "files", "folder", "deeper", "more.bin")) == 8192,
              "the folder's files went with it")
        check_status(app, "moved %s to the trash (32.0 KiB)" % shown_path(folder))
        check(len(app.reports()) == 1, "the trash printed a report")


def trash_link(home):
    root = fixture()
    outside = hs.temp_dir("hs-target-")
    target = outside.join("target.bin")
    with open(target, "wb") as f:
        f.truncate(200 * 1024)
    link = os.path.join(root, "link.bin")
    os.symlink(target, link)
    try:
        with start(home, root) as app:
            select_row(app, 0)  # the link, counted as its target, is the largest
            asked = ask(app, ["Delete"], "the dialog asks about the link")
            answer(app, ["Return"], asked, "the dialog answered")
            if WINE:
                # Left as it was, and the status line says why.
                app.hold_still(1.0, area=th.LIST)
                check(os.path.islink(link), "the link was taken")
            else:
                tslrun.wait_for(lambda: not os.path.lexists(link), 10 * hs.SLOW, "the link gone from the fixture")
                check(os.path.islink(os.path.join(home.data, "Trash", "files", "link.bin")), "the trash holds no link")
                check_status(app, "moved %s to the trash (%s)" % (link, human(len(target))))
        check(os.path.getsize(target) == 200 * 1024, "the link's target is touched")
    finally:
        outside.remove()


def human(size):
    return "%.1f B" % size if size < 1024 else "%.1f KiB" % (size / 1024.0)


def trash_names(home):
    root = fixture()
    odd = os.path.join(root, TREE[3][0])
    # The files view from the largest: big, folder/inner, the odd name, one/same, two/same.
    with start(home, root) as app:
        for row, path in ((2, odd), (2, os.path.join(root, "one", "same.bin")), (2, os.path.join(root, "two", "same.bin"))):
            select_row(app, row)
            asked = ask(app, ["Delete"], "the dialog asks about %s" % path)
            answer(app, ["Return"], asked, "the dialog answered")
            tslrun.wait_for(lambda: not os.path.exists(path), 10 * hs.SLOW, "%s gone" % path)
    check(len(trashed_as(home, "same.bin")) == 2, "both same.bin are kept: %r" % home.files())
    listed = home.listed()
    for path in (odd, os.path.join(root, "one", "same.bin"), os.path.join(root, "two", "same.bin")):
        check(path in listed, "%s not in trash-list's %r" % (path, listed))


def trash_replaced(home):
    """A file replaced after the scan is refused, and its folder read again."""
    root = fixture()
    big = os.path.join(root, "big.bin")
    with start(home, root) as app:
        select_row(app, 0)
        # As an editor saves: a new file renamed over the old one.
        before = os.stat(big).st_ino
        with open(big + ".new", "wb") as f:
            f.truncate(70 * 1024)
        os.replace(big + ".new", big)
        check(os.stat(big).st_ino != before, "the new file has the old one's inode")
        asked = ask(app, ["Delete"], "the dialog asks")
        answer(app, ["Return"], asked, "the dialog answered")
        th.save("trash-refused", app.wait_drawn())
        check(os.path.getsize(big) == 70 * 1024, "the new file was touched")
        check(home.files() == [], "the trash holds %r" % home.files())
        check(len(app.reports()) == 1, "the refusal printed a report")


def trash_during_scan(home):
    """Delete during a scan of seconds stops the scan first: the dialog asks
    about the result the window shows, the answer moves it to the trash, and
    the stopped scan prints nothing."""
    tree = th.long_tree()
    root = fixture()
    big = os.path.join(root, "big.bin")
    try:
        with hs.Heapscout([], fixture=root, env=dict(home.env, **th.SLOW_SCAN)) as app:
            th.start_long_scan(app, tree)
            # From the entry to the list, during the scan.
            asked = ask(app, ["Tab", "Tab", "Tab", "Tab", "Delete"], "the dialog asks during the scan")
            answer(app, ["Return"], asked, "the dialog answered")
            tslrun.wait_for(lambda: not os.path.exists(big), 10 * hs.SLOW, "big.bin gone")
            check(trashed_as(home, "big.bin") == ["big.bin"], "the trash holds %r" % home.files())
            check_status(app, "moved %s to the trash (64.0 KiB)" % shown_path(big))
            check(len(app.reports()) == 1, "the stopped scan printed a report")
    finally:
        th.remove_tree(tree)


def mounted_tmpfs(read_only=False):
    """A tmpfs mounted on a folder of the test's own, with two files; it is
    the fixture the window scans (under wine a scan does not enter a mount
    point below its folder). Unmount it with unmount()."""
    if not ROOT:
        skip("mounting a tmpfs needs root")
    top = hs.temp_dir("hs-mnt-", "/tmp").path
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", top], check=True)
    tslrun.make_tree(top, [("there.bin", 40 * 1024, 3600), ("kept.bin", 30 * 1024, 3600)])
    if read_only:
        subprocess.run(["mount", "-o", "remount,ro", top], check=True)
    return top


def unmount(top):
    subprocess.run(["umount", "-l", top], check=False)
    shutil.rmtree(top, ignore_errors=True)


def trash_tmpfs(home):
    """Another file system: natively its own trash at its top, never the
    home trash; with no usable trash there (and under wine, whose Recycle
    Bin lies on the home's file system), deleting for good is offered
    instead, with Cancel first."""
    top = mounted_tmpfs()
    try:
        own_trash = os.path.join(top, ".Trash-%d" % os.geteuid())
        kept = os.path.join(top, "kept.bin")
        with start(home, top) as app:
            if not WINE:
                select_row(app, 0)
                asked = ask(app, ["Delete"], "the dialog asks")
                answer(app, ["Return"], asked, "the dialog answered")
                there = os.path.join(top, "there.bin")
                tslrun.wait_for(lambda: not os.path.exists(there), 10 * hs.SLOW, "there.bin gone")
                check(os.path.exists(os.path.join(own_trash, "files", "there.bin")), "not in the mount's own trash")
                check(home.files() == [], "copied into the home trash: %r" % home.files())
                check(there in home.listed(), "trash-list: %r" % home.listed())
                # No usable trash there any more: its place is taken by a file.
                shutil.rmtree(own_trash)
                open(own_trash, "w").close()
            else:
                os.remove(os.path.join(top, "there.bin"))
            app.click(*th.RUN)
            app.expect_one_new_report(1, "Run")
            select_row(app, 0)
            asked = ask(app, ["Delete"], "the dialog asks")
            offered = answer(app, ["Return"], asked, "deleting for good offered")
            th.save("trash-no-trash", app.wait_drawn())
            # Return first cancels.
            answer(app, ["Return"], offered, "cancelled")
            check(os.path.exists(kept), "Return deleted")
            asked = ask(app, ["Delete"], "the dialog asks again")
            offered = answer(app, ["Return"], asked, "deleting for good offered again")
            answer(app, ["Tab", "Return"], offered, "deleted")
            tslrun.wait_for(lambda: not os.path.exists(kept), 10 * hs.SLOW, "kept.bin deleted")
            check(home.files() == [], "something went to the home trash: %r" % home.files())
    finally:
        unmount(top)


# --- deleting for good ---------------------------------------------------------

def delete_kept_and_gone(home):
    """Shift+Delete asks with Cancel first: Return keeps the file, Tab then
    Return deletes it."""
    root = fixture()
    big = os.path.join(root, "big.bin")
    with start(home, root) as app:
        select_row(app, 0)
        asked = ask(app, ["shift+Delete"], "the dialog asks", picture="delete-asked")
        answer(app, ["Return"], asked, "cancelled")
        check(os.path.exists(big), "Return deleted")
        asked = ask(app, ["shift+Delete"], "the dialog asks again")
        answer(app, ["Tab", "Return"], asked, "deleted")
        tslrun.wait_for(lambda: not os.path.exists(big), 10 * hs.SLOW, "big.bin deleted")
        check(home.files() == [], "the file went to the trash: %r" % home.files())
        check_status(app, "deleted %s (64.0 KiB)" % shown_path(big))
        check(len(app.reports()) == 1, "deleting printed a report")


def delete_written(home):
    """A folder written to while it is deleted: what the deletion met goes,
    what came after may stay, and nothing beside it is touched."""
    root = fixture()
    busy = os.path.join(root, "folder")
    done = threading.Event()

    def write():
        for i in range(100000):
            if done.is_set():
                return
            try:
                with open(os.path.join(busy, "w%06d" % i), "wb"):
                    pass
            except OSError:
                return  # the folder has gone

    writer = threading.Thread(target=write, daemon=True)
    with start(home, root, ["--dirs"]) as app:
        select_row(app, 1)
        asked = ask(app, ["shift+Delete"], "the dialog asks")
        status = th.status_strip(app.wait_drawn())
        writer.start()
        answer(app, ["Tab", "Return"], asked, "deleted")
        # Done once the status line says what went, or what was left.
        said = app.wait_picture(lambda picture: th.status_strip(picture) != status, what="the status line after it")
        th.save("delete-written", said)
        done.set()
        writer.join()
        check(os.path.getsize(os.path.join(root, "big.bin")) == 64 * 1024, "a file beside it was touched")
        left = os.listdir(busy) if os.path.exists(busy) else []
        check(all(name.startswith("w") for name in left),
              "files the deletion met are left: %r" % [name for name in left if not name.startswith("w")])
        check(len(app.reports()) == 1, "deleting printed a report")


def delete_read_only(home):
    """A read-only file system has no trash and cannot be deleted from: the
    file is kept and the window says why."""
    top = mounted_tmpfs(read_only=True)
    try:
        there = os.path.join(top, "there.bin")
        with start(home, top) as app:
            select_row(app, 0)
            asked = ask(app, ["Delete"], "the dialog asks")
            offered = answer(app, ["Return"], asked, "deleting for good offered")
            before = app.wait_drawn()
            answer(app, ["Tab", "Return"], offered, "the deletion answered")
            failed = app.wait_drawn()
            th.save("delete-read-only", failed)
            check(os.path.exists(there), "the file went")
            check(th.status_strip(failed) != th.status_strip(before), "the status line says nothing")
    finally:
        unmount(top)


# --- what is offered -------------------------------------------------------------

def offered_read_only(home):
    """--read-only offers no delete: Delete and Shift+Delete change nothing."""
    root = fixture()
    with start(home, root, ["--read-only"]) as app:
        shown = select_row(app, 0)
        app.key("Delete")
        app.key("shift+Delete")
        app.hold_still(1.0, what="the window after Delete")
        check(app.wait_drawn() == shown, "Delete changed the window")
        check(os.path.exists(os.path.join(root, "big.bin")), "a file went")


def offered_entry(home):
    """In the entry Delete edits: it takes the character after the cursor."""
    root = fixture()
    with start(home, root) as app:
        before = app.wait_drawn()
        app.click(*hs.ENTRY)
        app.key("Home", "Delete", "Return")
        report = app.expect_one_new_report(1, "Return after Delete in the entry")
        check(report[0] == "SCAN %s N=10" % root[1:], "Delete in the entry gave %r" % report[0])
        del before
        check(os.path.exists(os.path.join(root, "big.bin")), "a file went")


def offered_logging(home):
    """A log that is on gets one event row per removal, without a path."""
    root = fixture()
    out = hs.temp_dir("hs-trash-log-")
    try:
        log = out.join("log.csv")
        with start(home, root, ["--logging", log, "--interval", "60"]) as app:
            for keys, answers, event in ((["Delete"], ["Return"], "trash"), (["shift+Delete"], ["Tab", "Return"], "delete")):
                select_row(app, 0)
                asked = ask(app, keys, "the dialog asks")
                answer(app, answers, asked, "the dialog answered")
                tslrun.wait_for(lambda: any(",heapscout,%s," % event in line for line in th.csv_lines(log)),
                                10 * hs.SLOW, "a %s row" % event)
        import re
        rows = [line for line in th.csv_lines(log) if re.search(",heapscout,(trash|delete),", line)]
        check(len(rows) == 2, "event rows %r" % rows)
        for row in rows:
            check(re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,heapscout,(trash|delete),\d+,\d+$", row), "row %r" % row)
    finally:
        out.remove()


SCENARIOS = {
    "trash": {"file": trash_file, "folder": trash_folder, "link": trash_link, "names": trash_names,
              "replaced": trash_replaced, "tmpfs": trash_tmpfs, "during_scan": trash_during_scan},
    "delete": {"kept_and_gone": delete_kept_and_gone, "written": delete_written, "read_only": delete_read_only},
    "offered": {"read_only": offered_read_only, "entry": offered_entry, "logging": offered_logging},
}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS.get(sys.argv[1], {}):
        print("usage: %s SCENARIO CASE, of %r" % (sys.argv[0], {k: sorted(v) for k, v in SCENARIOS.items()}))
        sys.exit(2)
    hs.private_display()
    home = Home()
    try:
        SCENARIOS[sys.argv[1]][sys.argv[2]](home)
    except Skipped as reason:
        print("skip:", reason)
        sys.exit(tslrun.SKIP_STATUS)
    finally:
        home.remove()
    print("ok", " ".join(sys.argv[1:]))
