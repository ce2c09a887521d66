#!/usr/bin/env python3
"""heapscout end to end: the map view in the real window. The pointer over a
tile tells its path, size and share in the status line; a click selects it;
a double click or Return enters a folder and BackSpace goes up; the arrows
move from tile to tile while the map has the focus; the window's map is the
same pixels as heapscout-report --treemap draws at its size and theme; the
types view lists the types. Usage: test_map.py CASE; each case is one ctest
test on an Xvfb of its own."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support"))
sys.path.insert(0, HERE)
import heapscout_app as hs  # noqa: E402
import test_heapscout as th  # noqa: E402
import test_trash as tt  # noqa: E402
import tslpng  # noqa: E402
import tslrun  # noqa: E402

check = th.check
REPORT = os.path.join(hs.BUILD, "heapscout-report.exe" if hs.WINE else "heapscout-report")

# Two entries at the top: big.bin takes the left of the map (the largest
# item goes first, along the map's shorter side), the folder f its right,
# holding one file. Short names: the status line's text must fit the entry
# it is read against.
TREE = [
    ("big.bin", 96 * 1024, 3600),
    ("f/i.bin", 48 * 1024, 3600),
]
MAP = (20, 78, 920, 232)       # the list's place in the default window, 960x384
SWITCH = (875, 60)             # "Show ..."
BIG = (60, 200)                # inside big.bin's tile
FOLDER_BAND = (700, 84)        # the folder's name band
INNER = (700, 200)             # inside f/i.bin's tile
CASE = ""                      # the case running, for the names of its pictures
OFF_MAP = (480, 340)           # the status line, off the map


def check_status(app, text):
    """That the status line reads text, as test_trash's check does (the
    entry given text shows the same ink), with the entry left by Tab, so
    that no click selects a tile."""
    shown, typed, want = tt.typed_ink(app, text, leave=lambda: app.key("Tab"))
    got = tt.ink_mask(shown, 21, 327, 939, 355)
    th.save("map-%s-status" % CASE, shown)
    th.save("map-%s-status-typed" % CASE, typed)
    check(want and got == want, "the status line does not read %r" % text)


def status(root, path, size, share):
    return "%s/%s: %s, %s" % (root, path, size, share)


def to_map(app, views=0):
    """The map, which --view map shows first, and the switch pressed views
    times after it."""
    for _ in range(views):
        tt.click_and_wait(app, *SWITCH, what="the next view")
    return app.wait_drawn()


def hover(app, x, y):
    app.focus()
    hs.xdotool("mousemove", "--window", app.window, x, y)


def start(root, args=()):
    return hs.Heapscout(["--read-only", "--view", "map"] + list(args), fixture=root)


def case_hover():
    """The pointer over a tile shows its path, size and share; a click
    selects it, which the status line keeps once the pointer leaves."""
    root = tt.fixture(TREE)
    with start(root) as app:
        to_map(app)
        before = app.wait_drawn()
        hover(app, *BIG)
        app.wait_changed(before.crop(*th.STATUS), th.STATUS, what="the status line for big.bin")
        check_status(app, status(root, "big.bin", "96.0 KiB", "66.7%"))
        app.click(*INNER)
        hover(app, *OFF_MAP)
        check_status(app, status(root, "f/i.bin", "48.0 KiB", "33.3%"))


def case_enter():
    """A double click on a folder enters it, BackSpace goes up and selects
    the folder it came from, Return on a selected folder enters it."""
    root = tt.fixture(TREE)
    with start(root) as app:
        top = to_map(app)
        app.focus()
        hs.xdotool("mousemove", "--window", app.window, *FOLDER_BAND, "click", "--repeat", "2", "--delay", "60", "1")
        entered = app.wait_changed(top, what="the folder entered")
        th.save("map-entered", entered)
        hover(app, *BIG)
        check_status(app, status(root, "f/i.bin", "48.0 KiB", "100.0%"))
        app.click(*INNER)  # the map has the focus, which BackSpace needs
        app.key("BackSpace")
        app.wait_changed(entered, what="the map of the top again")
        hover(app, *OFF_MAP)
        check_status(app, status(root, "f", "48.0 KiB", "33.3%"))
        app.click(*FOLDER_BAND)
        app.key("Return")
        app.wait_changed(top, what="Return entered the folder")
        hover(app, *BIG)
        check_status(app, status(root, "f/i.bin", "48.0 KiB", "100.0%"))


def case_arrows():
    """While the map has the focus the arrows move between tiles."""
    root = tt.fixture(TREE)
    with start(root) as app:
        to_map(app)
        app.click(*BIG)
        hover(app, *OFF_MAP)
        check_status(app, status(root, "big.bin", "96.0 KiB", "66.7%"))
        app.click(*BIG)
        app.key("Right")
        hover(app, *OFF_MAP)
        check_status(app, status(root, "f/i.bin", "48.0 KiB", "33.3%"))
        app.click(*INNER)
        app.key("Left")
        hover(app, *OFF_MAP)
        check_status(app, status(root, "big.bin", "96.0 KiB", "66.7%"))


def case_picture():
    """The window's map is the picture heapscout-report --treemap writes at
    the map's size and in the same theme, pixel for pixel."""
    files = TREE + [("f/%s.%s" % (name, kind), size, 3600) for name, kind, size in
                    (("a", "txt", 9000), ("b", "jpg", 30000), ("c", "iso", 60000), ("d", "log", 4000))]
    for theme in ("nord", "solarized-light"):
        root = tt.fixture(files)  # each window removes its fixture as it ends
        out = hs.temp_dir("hs-map-png-")
        try:
            with start(root, ["--theme", theme]) as app:
                shown = to_map(app)
                hover(app, *OFF_MAP)
                window = shown.crop(*MAP)
                picture = out.join("map.png")
                result = subprocess.run(tslrun.command(REPORT, ["--treemap", picture, "--geometry", "%dx%d" % MAP[2:],
                                                                "--theme", theme, root]),
                                        env=tslrun.environment(), capture_output=True)
                check(result.returncode == 0, "heapscout-report --treemap: %r" % (result.stderr,))
            width, height, rows, _ = tslpng.read(picture)
            headless = [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in rows]
            differ = sum(1 for y in range(height) for x in range(width) if headless[y][x] != window.rows[y][x])
            th.save("map-window-" + theme, window.rows)
            check((width, height) == MAP[2:] and differ == 0,
                  "%s: %d of %d pixels differ between the window's map and --treemap" % (theme, differ, width * height))
        finally:
            out.remove()


def case_types():
    """The types view, after the map in the switch's round, tells the space
    by type in its status line, and its swatches are the map's colours: in
    the flat Solarized look the bin files' tile and the bin row's swatch
    are both the theme's first series colour."""
    root = tt.fixture(TREE + [("notes.txt", 1024, 3600)])
    first_series = (38, 139, 210)  # solarized-light's palette[0]
    with start(root, ["--theme", "solarized-light"]) as app:
        shown = to_map(app)
        check(shown.pixel(*BIG) == first_series, "big.bin's tile is %r" % (shown.pixel(*BIG),))
        shown = to_map(app, 1)  # the next view: the types
        th.save("types", shown)
        swatch = (MAP[0] + 10, MAP[1] + 4 + 14 + 7)  # the first row's swatch
        check(shown.pixel(*swatch) == first_series, "the bin row's swatch is %r" % (shown.pixel(*swatch),))
        check_status(app, "top 2 of 2 types; 3 files, tree total 145.0 KiB")


def case_browse():
    """In the browse view of a wide window the map of the folder shown lies
    beside the list, the same pixels as --treemap at its size; a click on a
    tile selects its row (Ctrl+C copies that row's path), the pointer over a
    tile tells it in the status line, m hides the map and shows it again,
    and a double click on a folder's tile enters the folder."""
    root = tt.fixture(TREE)
    pane = (623, 78, 597, 448)  # the right half of the list's place at 1240x600
    out = hs.temp_dir("hs-map-browse-")
    try:
        with hs.Heapscout(["--read-only", "--view", "browse", "--geometry", "1240x600"], fixture=root) as app:
            hover(app, 10, 590)
            shown = app.wait_drawn()
            th.save("map-browse", shown)
            picture = out.join("map.png")
            result = subprocess.run(tslrun.command(REPORT, ["--treemap", picture, "--geometry", "%dx%d" % pane[2:], root]),
                                    env=tslrun.environment(), capture_output=True)
            check(result.returncode == 0, "heapscout-report --treemap: %r" % (result.stderr,))
            width, height, rows, _ = tslpng.read(picture)
            window = shown.crop(*pane)
            differ = sum(1 for y in range(height) for x in range(width)
                         if tuple(rows[y][3 * x:3 * x + 3]) != window.rows[y][x])
            check(differ == 0, "%d pixels of the browse view's map differ from --treemap's" % differ)
            inner = (pane[0] + pane[2] - 60, pane[1] + 200)  # f/i.bin, in f at the map's right
            app.click(*inner)
            app.key("ctrl+c")
            th.wait_copied(os.path.join(root, "f"))  # the path as the scan spells it, in both builds
            hidden_before = app.wait_drawn()
            app.key("m")
            hidden = app.wait_changed(hidden_before, what="the map hidden")
            check(hidden.crop(*pane) != hidden_before.crop(*pane), "m left the map")
            app.click(300, 78 + 20 + 9)  # the first row: the list has the focus
            app.key("m")
            again = app.wait_changed(hidden, what="the map shown again")
            check(again.crop(pane[0] + 20, pane[1] + 20, 200, 200) == shown.crop(pane[0] + 20, pane[1] + 20, 200, 200),
                  "the map came back otherwise")
            app.focus()
            hs.xdotool("mousemove", "--window", app.window, pane[0] + pane[2] - 60, pane[1] + 6, "click", "--repeat", "2",
                       "--delay", "60", "1")
            app.wait_changed(again, what="f entered")
            app.key("Home")
            app.key("ctrl+c")
            inside = os.path.join(root, "f", "i.bin")
            th.wait_copied(inside)
    finally:
        out.remove()


CASES = {"hover": case_hover, "enter": case_enter, "arrows": case_arrows, "picture": case_picture, "types": case_types,
         "browse": case_browse}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: %s CASE, of %r" % (sys.argv[0], sorted(CASES)))
        sys.exit(2)
    hs.private_display()
    CASE = sys.argv[1]
    CASES[CASE]()
    print("ok", sys.argv[1])
