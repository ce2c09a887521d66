#!/usr/bin/env python3
"""heapscout end to end: the real executable on an X display, driven with
xdotool, read through its standard output, its exit status and its pixels.
Usage: test_heapscout.py SCENARIO [CASE...]; each scenario, or each case of
one made of independent cases, is one ctest test, on an Xvfb of its own.
The pictures looked at are kept in $TSL_BUILD_DIR/e2e-pictures."""
import os
import pty
import select
import signal
import subprocess
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support"))
import heapscout_app as hs  # noqa: E402
import tslpng  # noqa: E402
import tslrun  # noqa: E402

PICTURES = os.path.join(hs.BUILD, "e2e-pictures")

# Widget positions of the fixed layout, in window coordinates.
ENTRY = hs.ENTRY
SPIN_TEXT = (730, 27)
SPIN_UP = (780, 17)
RUN = (875, 27)
MARKER = (300, 52, 40, 16)  # blank background between the top row and the list
MAGENTA = (255, 0, 255)
CYAN = (0, 255, 255)

# The start-up fixture: (path, size, age in seconds) and the report it gives,
# with ROOT standing for the fixture's directory.
STARTUP_TREE = [
    ("big.iso", 5 * 1024 * 1024, 5 * 3600 + 60),
    ("docs/report.pdf", 300000, 3 * 86400 + 60),
    ("docs/.hidden", 1000, 150),
    ("a/b/c/deep.tar.gz", 2048, 10 * 60 + 20),
    ("notes", 0, 400 * 86400),
]
STARTUP_REPORT = [
    "SCAN ROOT N=10",
    "5.0 MiB    5h     iso        ROOT/big.iso",
    "293.0 KiB  3d     pdf        ROOT/docs/report.pdf",
    "2.0 KiB    10m    gz         ROOT/a/b/c/deep.tar.gz",
    "1000.0 B   2m     hidden     ROOT/docs/.hidden",
    "0.0 B      1y     (none)     ROOT/notes",
    "top 5 of 5 files; tree total 5.3 MiB",
]
SMALL_TREE = [("one.bin", 4096, 3600), ("two/two.bin", 2048, 3600), ("three.txt", 10, 3600)]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Skipped(Exception):
    """A scenario that cannot run here; the test reports it to ctest as
    skipped (tslrun.SKIP_STATUS)."""


def skip(reason):
    raise Skipped(reason)


RENDER_MODES = ("retained", "dirty", "immediate")


def chosen(cases, *names):
    """The cases of a scenario to run: those named on the command line (each
    runs as a ctest test of its own), else all of them in their order."""
    unknown = [case for case in cases if case not in names]
    check(not unknown, "no case %r; the cases are %r" % (unknown, names))
    return [name for name in names if not cases or name in cases]


def save(name, rows):
    os.makedirs(PICTURES, exist_ok=True)
    path = os.path.join(PICTURES, "%s-%s.png" % (hs.PLATFORM, name))
    tslpng.write(path, rows)
    print("picture:", path)


def uniform(picture):
    """Whether a picture is of one colour."""
    return picture.data == picture.data[:4] * (picture.width * picture.height)


def shows(picture, colour):
    """Whether any pixel of a picture has colour."""
    pixel = bytes((colour[2], colour[1], colour[0], 0))
    data = picture.data
    return any(data[i:i + 4] == pixel for i in range(0, len(data), 4))


def near(a, b, tolerance=0):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def dark_pixels(rows, x1, y1, x2, y2, background):
    return sum(1 for y in range(y1, y2) for x in range(x1, x2) if not near(rows[y][x], background, 40))


def marked(picture):
    """Whether the window's picture shows the marker."""
    x, y, w, h = MARKER
    return picture.crop(x, y, w, h).data == bytes((CYAN[2], CYAN[1], CYAN[0], 0)) * (w * h)


def has_marker(app):
    return marked(app.image())


def put_marker(app):
    x, y, w, h = MARKER
    app.display.fill(app.window, x, y, w, h, 0x00FFFF)
    check(has_marker(app), "the marker could not be drawn")


# --- start-up ---------------------------------------------------------------

def table_row_y(index):
    return 78 + 20 + 18 * index + 9  # header, then rows of 18 pixels


def scenario_startup(*cases):
    """The first scan's report, then a window whose first drawn frame
    already shows that scan's rows; and a directory that does not exist."""
    parts = {"present": startup_present, "missing": startup_missing}
    for name in chosen(cases, *parts):
        parts[name]()


def startup_present():
    with hs.Heapscout(fixture=hs.new_fixture(STARTUP_TREE)) as app:
        first = app.reports()[0]
        expected = [line.replace("ROOT", app.fixture) for line in STARTUP_REPORT]
        check(first == expected, "first report:\n%s" % "\n".join(first))
        # The first capture that shows the widgets (the entry's top border):
        # that first frame must hold the rows.
        rows = app.wait_picture(lambda picture: picture.pixel(300, 10) != picture.pixel(3, 3), quiet=0,
                                what="the entry's top border drawn")
        background = rows[200][400]
        for index in range(1, 5):
            y = table_row_y(index)
            check(dark_pixels(rows, 22, y - 6, 110, y + 6, background) > 0, "row %d has no text" % index)
        for index in range(5, 11):
            y = table_row_y(index)
            check(dark_pixels(rows, 22, y - 6, 930, y + 6, background) == 0, "row %d is not empty" % index)
        save("startup", rows)
        check(len(app.reports()) == 1, "more than one scan at start-up")
        check(app.process.poll() is None, "heapscout ended on its own")


def startup_missing():
    """A directory that does not exist: an empty list and a status of nothing found."""
    missing = os.path.join(hs.FIXTURE_BASE, hs.FIXTURE_PREFIX + "missing-%d" % os.getpid())
    with hs.Heapscout(fixture=missing, cwd=tempfile.gettempdir()) as app:
        first = app.reports()[0]
        check(first == ["SCAN %s N=10" % missing, "top 0 of 0 files; tree total 0.0 B"],
              "report without the directory:\n%s" % "\n".join(first))
        rows = app.wait_drawn()
        background = rows[200][400]
        for index in range(0, 11):
            y = table_row_y(index)
            check(dark_pixels(rows, 22, y - 6, 930, y + 6, background) == 0, "row %d is not empty" % index)
        check(dark_pixels(rows, 22, 330, 400, 352, background) > 0, "no status text")
        save("startup-missing", rows)


# Known pixels of the start-up picture per look: window background, list
# background, the selected first row, the entry's interior, the Run button;
# and whether the controls are shaded (the rounded card look) or flat.
LOOKS = {
    "plain": ([], {}, {"bg": (255, 255, 255), "list": (255, 255, 255), "selected": (180, 205, 240),
                       "entry": (255, 255, 255), "button": (225, 225, 225), "shaded": False}),
    "dark": (["--theme", "nord"], {}, {"bg": (46, 52, 64), "list": (59, 66, 82), "selected": (67, 76, 94),
                                       "entry": None, "button": None, "shaded": True}),
    # Solarized's and tokyo-night's own selection colours equal or nearly
    # equal their surface: the selected row is shown in a colour of its own.
    "light": (["--theme=solarized-light"], {}, {"bg": (253, 246, 227), "list": (238, 232, 213),
                                                "selected": (178, 204, 212), "entry": None, "button": None,
                                                "shaded": True}),
    "tokyo-night": (["--theme", "tokyo-night"], {}, {"bg": (26, 27, 38), "list": (36, 40, 59),
                                                     "selected": (62, 77, 115), "entry": None, "button": None,
                                                     "shaded": True}),
    "dark-unrounded": (["--theme", "nord"], {"TESSEL_ROUNDED": "off"},
                       {"bg": (46, 52, 64), "list": (59, 66, 82), "selected": (67, 76, 94),
                        "entry": (59, 66, 82), "button": (59, 66, 82), "shaded": False}),
}


def scenario_looks(*cases):
    failures = []
    for name in chosen(cases, *LOOKS):
        args, env, expect = LOOKS[name]
        with hs.Heapscout(args, fixture=hs.new_fixture(SMALL_TREE), env=env) as app:
            rows = app.wait_drawn()
            save("look-" + name, rows)
            probes = [("bg", (3, 3)), ("bg", (950, 370)), ("list", (400, 250)), ("selected", (900, table_row_y(0))),
                      ("entry", (590, 30)), ("button", (925, 40))]
            for key, (x, y) in probes:
                if expect[key] is not None and rows[y][x] != expect[key]:
                    failures.append("%s: %s at (%d,%d) is %s, want %s" % (name, key, x, y, rows[y][x], expect[key]))
            shades = {rows[y][925] for y in range(14, 41)}
            if (len(shades) > 1) != expect["shaded"]:
                failures.append("%s: the Run button shows %d shades (shaded look expected: %s)" % (
                    name, len(shades), expect["shaded"]))
            # The themed entry is laid over with the theme's surface colour: its
            # interior stays near it even where the rounded look shades it.
            if expect["entry"] is None and not near(rows[30][590], expect["list"], 16):
                failures.append("%s: entry interior %s is not near the surface %s" % (name, rows[30][590], expect["list"]))
    check(not failures, "\n".join(failures))


# --- window geometry ----------------------------------------------------------

# (label, arguments, expected x, y, width, height); None: the display's size minus 2.
GEOMETRIES = [
    ("default", [], 20, 20, 960, 384),
    ("--geometry", ["--geometry", "800x600"], 20, 20, 800, 600),
    ("--geometry=", ["--geometry=640x200"], 20, 20, 640, 200),
    ("--fullscreen ignores --geometry", ["--geometry", "800x600", "--fullscreen"], 0, 0, None, None),
]


def scenario_geometry():
    failures = []
    for label, args, x, y, width, height in GEOMETRIES:
        with hs.Heapscout(args, fixture=hs.new_fixture(SMALL_TREE)) as app:
            if width is None:
                _, _, screen_width, screen_height = app.display.geometry(app.display.root)
                width, height = screen_width - 2, screen_height - 2
            # The geometry is that of the inside: the 1-pixel border lies
            # between the window's position and its first pixel.
            want = (x + 1, y + 1, width, height)

            def seen(geometry):
                # Implementation note: under wine the X window is wine's own,
                # placed by wine around the Win32 frame, so only the client
                # size is ours; and wine shortens a window whose frame would
                # reach below the screen, so of the full-screen size only the
                # width can be seen.
                if hs.WINE:
                    geometry = geometry[2:]
                    if label.startswith("--fullscreen"):
                        geometry = geometry[:1]
                return tuple(geometry)
            try:
                hs.tslrun.wait_for(lambda: seen(app.display.geometry(app.window)) == seen(want), 10 * hs.SLOW,
                                   "%s: the window's geometry" % label)
            except AssertionError:
                failures.append("%s: window at %s, want %s" % (label, seen(app.display.geometry(app.window)),
                                                               seen(want)))
    check(not failures, "\n".join(failures))


# --- scans on request -------------------------------------------------------

def scenario_rescans():
    other = hs.new_fixture([("x/y.dat", 1234, 7200), ("z.dat", 99, 7200)])
    try:
        with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
            app.wait_drawn()
            # A key no widget takes (nothing has the focus yet): no scan, no
            # redraw. That nothing happens has nothing to wait for: the marker
            # must stay for a while (and the closing scan finds no report).
            put_marker(app)
            app.key("x")
            app.key("F5")
            app.hold_still(1.0 * hs.SLOW, MARKER, "the marker after keys no widget takes")
            check(len(app.reports()) == 1, "an untaken key scanned")

            # Typing a directory and Return.
            app.click(*ENTRY)
            app.key("End")
            app.key("--repeat", "40", "BackSpace")
            app.type(other)
            app.key("Return")
            report = app.expect_one_new_report(1, "Return in the entry")
            check(report[0] == "SCAN %s N=10" % other, "Return scanned %r" % report[0])
            check(report[-1] == "top 2 of 2 files; tree total 1.3 KiB", report[-1])
            app.wait_picture(lambda picture: not marked(picture), what="the marker painted over by a taken key")

            # Clicking Run scans the same directory again.
            app.click(*RUN)
            report = app.expect_one_new_report(2, "a click on Run")
            check(report[0] == "SCAN %s N=10" % other, report[0])

            # An empty entry scans ".", the working directory (the start-up fixture).
            app.click(*ENTRY)
            app.key("End")
            app.key("--repeat", str(len(other) + 5), "BackSpace")
            app.key("Return")
            report = app.expect_one_new_report(3, "Return in the empty entry")
            check(report[0] == "SCAN . N=10", report[0])
            check(report[-1] == "top 3 of 3 files; tree total 6.0 KiB", report[-1])
            save("rescans", app.wait_drawn())
    finally:
        hs.remove_dir(other)


# Names outside ASCII: sizes fix the order of the rows.
TEXT_TREE = [
    ("music/\u00e9t\u00e9/chanson.flac", 6000, 3600),
    ("eee.bin", 5000, 3600),
    ("\u00e9t\u00e9.bin", 4000, 3600),
    ("\u65e5\u672c\u8a9e.txt", 3000, 3600),
    ("smile\U0001f600.png", 2000, 3600),
]
FILE_COLUMN = (20 + 2 + 95 + 60 + 112, 278)


def ink_box(rows, row, background):
    """Leftmost and rightmost ink of the File cell of a table row."""
    left, width = FILE_COLUMN
    y = table_row_y(row)
    xs = [x for yy in range(y - 6, y + 7) for x in range(left, left + width)
          if not near(rows[yy][x], background, 40)]
    return (min(xs), max(xs)) if xs else None


def set_layout(layout):
    subprocess.run(["setxkbmap", "-display", os.environ["DISPLAY"], layout], check=True, timeout=30)


def scenario_text():
    """Accented, CJK and emoji names drawn as their characters; "\u00e9t\u00e9"
    typed on a US and on a German layout (natively) or on a French one (under
    wine) scans the folder of that name."""
    fixture = hs.new_fixture(TEXT_TREE)
    music = os.path.join(fixture, "music", "\u00e9t\u00e9")
    # Implementation note: xdotool types a character its layout lacks by
    # binding a spare keycode to it for a moment; wine reads the keyboard map
    # when it starts and misses that binding, so it types nothing for the
    # letter. On a French layout "\u00e9" is a key of its own (the "2" key), so
    # under wine the layout is set before the program starts and the letter
    # is typed as that key.
    layouts = ("fr",) if hs.WINE else ("us", "de")
    set_layout(layouts[0])
    try:
        with hs.Heapscout(fixture=fixture) as app:
            first = app.reports()[0]
            check(first[1].endswith(fixture + "/music/\u00e9t\u00e9/chanson.flac"), first[1])
            check(first[3].endswith(fixture + "/\u00e9t\u00e9.bin"), first[3])
            rows = app.wait_drawn()
            background = rows[table_row_y(1)][560]
            eee, ete = ink_box(rows, 1, background), ink_box(rows, 2, background)
            check(eee and ete and eee == ete, "ink of eee.bin %r, of \u00e9t\u00e9.bin %r" % (eee, ete))
            for row in (3, 4):
                check(ink_box(rows, row, background), "row %d shows nothing" % row)
            save("text", rows)
            for layout in layouts:
                set_layout(layout)
                before = len(app.reports())
                app.click(*ENTRY)
                app.key("End")
                app.key("--repeat", str(len(music) + 60), "BackSpace")
                app.type(fixture + "/music/\u00e9t\u00e9")
                app.key("Return")
                report = app.expect_one_new_report(before, "Return after typing on a %s layout" % layout)
                check(report[0] == "SCAN %s N=10" % music, "%s layout scanned %r" % (layout, report[0]))
                check(report[-1].startswith("top 1 of 1 files"), report[-1])
                save("text-typed-" + layout, app.wait_drawn())
    finally:
        set_layout("us")


def scenario_typed_characters():
    """Characters the keyboard map lacks when the program starts (xdotool
    binds a spare key to each for a moment) type themselves into the entry."""
    fixture = hs.new_fixture([("d\u00e9\u20ac\u00fc/x.bin", 100, 3600)])
    folder = os.path.join(fixture, "d\u00e9\u20ac\u00fc")
    set_layout("us")
    with hs.Heapscout(fixture=fixture) as app:
        app.wait_drawn()
        app.click(*ENTRY)
        app.key("End")
        app.type("/d\u00e9\u20ac\u00fc")
        app.key("Return")
        report = app.expect_one_new_report(1, "Return after typing")
        check(report[0] == "SCAN %s N=10" % folder, "typed %r" % report[0])
        check(report[-1].startswith("top 1 of 1 files"), report[-1])


def scenario_spin():
    tree = [("f%02d.bin" % i, 1000 + i, 3600) for i in range(15)]
    with hs.Heapscout(fixture=hs.new_fixture(tree)) as app:
        app.wait_drawn()
        # The working directory is the fixture too: scan "." from here on,
        # which the spin button's scans then keep.
        app.click(*ENTRY)
        app.key("End")
        app.key("--repeat", "40", "BackSpace")
        app.key("Return")
        check(app.expect_one_new_report(1, "Return")[0] == "SCAN . N=10", "the empty entry did not scan .")
        steps = [
            ("the up arrow", lambda: app.click(*SPIN_UP), 11),
            ("the wheel", lambda: app.click(SPIN_TEXT[0], SPIN_TEXT[1], 4), 12),
            ("the Up key", lambda: app.key("Up"), 13),
            ("the wheel down", lambda: app.click(SPIN_TEXT[0], SPIN_TEXT[1], 5), 12),
            ("the Page Down key", lambda: app.key("Page_Down"), 2),
        ]
        for count, (name, action, n) in enumerate(steps, start=2):
            action()
            report = app.expect_one_new_report(count, name)
            check(report[0] == "SCAN . N=%d" % n, "%s: %s" % (name, report[0]))
            check(len(report) == min(n, 15) + 2, "%s: %d ranked lines" % (name, len(report) - 2))
        save("spin", app.wait_drawn())


def scenario_double_click_spin():
    """Both presses of a quick double click reach the window: each steps
    the spin button's up arrow once and starts its own scan."""
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
        app.wait_drawn()
        app.focus()
        hs.xdotool("mousemove", "--window", app.window, SPIN_UP[0], SPIN_UP[1], "click", "--repeat", 2,
                   "--delay", 80, 1)
        app.wait_reports(3)
        # A third scan of the clicks would come before the closing scan's.
        app.late_check_due = True
        got = [report[0] for report in app.reports()[1:]]
        want = ["SCAN %s N=%d" % (app.fixture, n) for n in (11, 12)]
        check(got == want, "a double click on the up arrow scanned %r, want %r" % (got, want))


def commit_spin_typing(app, name, select, keys, commit, n):
    """Selects in the spin button (or places its cursor), types the keys and
    commits them: one scan follows, of N = n, ranking n files."""
    count = len(app.reports())
    select()
    for key in keys:
        app.key(key)
    commit()
    report = app.expect_one_new_report(count, name)
    check(report[0] == "SCAN %s N=%d" % (app.fixture, n), "%s: %s" % (name, report[0]))
    check(len(report) == n + 2, "%s: %d ranked lines" % (name, len(report) - 2))


def scenario_spin_commit():
    """Typing in the spin button counts when Run is clicked, Return is
    pressed or the focus leaves, each with one scan of the N typed, brought
    into the range; the field then shows that N."""
    tree = [("f%03d.bin" % i, 1000 + i, 3600) for i in range(120)]
    field = (700, 10, 68, 34)
    with hs.Heapscout(fixture=hs.new_fixture(tree)) as app:
        app.wait_drawn()
        # Each row: the keys typed, the action that commits them (and
        # whether it takes the focus from the field), the N committed.
        steps = [
            ("25, then Run", ["BackSpace", "BackSpace", "2", "5"], lambda: app.click(*RUN), True, 25),
            ("5 after 11, then Return", ["BackSpace", "BackSpace", "1", "1", "5"], lambda: app.key("Return"), False,
             100),
            ("7, then a click on the entry", ["BackSpace", "BackSpace", "BackSpace", "7"],
             lambda: app.click(*ENTRY), True, 7),
        ]
        for name, keys, action, focus_leaves, n in steps:
            commit_spin_typing(app, name, lambda: (app.click(*SPIN_TEXT), app.key("End")), keys, action, n)
            # The field shows the value used: stepping away and back, which
            # shows the value afresh, changes nothing in it. The field is
            # looked at with the focus and the cursor at its end, as the
            # steps leave it: given the focus back where the action took it.
            shown = app.wait_drawn(field)
            if focus_leaves:
                app.click(*SPIN_TEXT)
                app.key("End")
                shown = app.wait_changed(shown, field, what="%s: the field with the focus again" % name)
            before = len(app.reports())
            app.key("Down" if n == 100 else "Up")
            app.key("Up" if n == 100 else "Down")
            app.wait_reports(before + 2)
            app.wait_equal(shown, field, what="%s: the field showing %d as before the steps" % (name, n))
        save("spin-commit", app.wait_drawn())


def xprop(window, *names):
    """The properties of a window as xprop prints them, by name; a missing
    one is absent."""
    out = subprocess.run(["xprop", "-id", str(window), "-notype"] + list(names), capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=30).stdout
    found = {}
    for line in out.splitlines():
        name, sep, value = line.partition(" = ")
        if sep:
            found[name.split("(")[0].strip()] = value.strip()
    return found


def scenario_identity():
    """What the desktop reads off the window: natively WM_CLASS for the
    desktop entry's StartupWMClass, the title in UTF-8, the installed icon's
    pictures, the process and its machine; under wine, wine's own window
    carries the title and the exe's icon."""
    sys.path.insert(0, os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "install"))
    import icon_images
    source = os.environ["TSL_SOURCE_DIR"]
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
        names = ("WM_CLASS", "_NET_WM_NAME", "WM_CLIENT_MACHINE", "_NET_WM_PID")
        props = hs.tslrun.wait_for(lambda: (lambda p: p if "_NET_WM_NAME" in p else None)(xprop(app.window, *names)),
                                   10 * hs.SLOW, "the window's properties")
        check(props["_NET_WM_NAME"] == '"heapscout - kitbench"', props)
        if not hs.WINE:
            check(props.get("WM_CLASS") == '"heapscout", "Heapscout"', props)
            check(props.get("WM_CLIENT_MACHINE") == '"%s"' % os.uname().nodename, props)
            check(props.get("_NET_WM_PID") == str(app.process.pid), (props, app.process.pid))
            entry = open(os.path.join(source, "packaging", "heapscout.desktop")).read()
            check("\nStartupWMClass=Heapscout\n" in entry, "the desktop entry names another class")
        text = subprocess.run(["xprop", "-id", str(app.window), "-notype", "32c", "_NET_WM_ICON"], capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=30).stdout
        check("=" in text, "no _NET_WM_ICON: %r" % text)
        icons = icon_images.net_wm_icon([int(v) for v in text.split("=", 1)[1].replace(",", " ").split()])
        check(icons, "no picture in _NET_WM_ICON")
        if not hs.WINE:
            check(sorted(icons) == [(16, 16), (32, 32), (48, 48), (64, 64)], sorted(icons))
        for (width, height), image in sorted(icons.items()):
            png = os.path.join(source, "packaging", "icons", "png", "heapscout-%d.png" % width)
            check(width == height and os.path.exists(png), "an icon of %dx%d" % (width, height))
            diff = icon_images.difference(image, icon_images.png(png))
            check(diff is not None and diff <= 1.0, "the %d px icon differs from the installed one by %s" % (width, diff))


def scenario_spin_select():
    """The spin button's number is selected as an entry's text is (Ctrl+A,
    a double click, a triple click) and typing replaces it; what is typed
    is not cut at the range while typing, only when it is committed."""
    tree = [("f%03d.bin" % i, 1000 + i, 3600) for i in range(120)]
    # Right of the number and left of the arrows: a double click there takes
    # the number before it, whatever the font's widths.
    after_number = (764, 27)

    def clicks(count):
        app.focus()
        hs.xdotool("mousemove", "--window", app.window, after_number[0], after_number[1],
                   "click", "--repeat", count, "--delay", 60, 1)

    with hs.Heapscout(fixture=hs.new_fixture(tree)) as app:
        steps = [
            ("Ctrl+A, 25, Run", lambda: (app.click(*SPIN_TEXT), app.key("ctrl+a")), ["2", "5"],
             lambda: app.click(*RUN), 25),
            ("a double click, 7, Run", lambda: clicks(2), ["7"], lambda: app.click(*RUN), 7),
            ("a triple click, 30, Return", lambda: clicks(3), ["3", "0"], lambda: app.key("Return"), 30),
            ("Ctrl+A, 250, Return", lambda: (app.click(*SPIN_TEXT), app.key("ctrl+a")), ["2", "5", "0"],
             lambda: app.key("Return"), 100),
        ]
        for name, select, keys, commit, n in steps:
            commit_spin_typing(app, name, select, keys, commit, n)
        save("spin-select", app.wait_drawn())


# Clicks that move the focus, then keys: only the widget clicked last takes
# them, and only it shows the focus. Each row: the two clicks, the keys, and
# the scan the keys must start (None: none at all), "{}" standing for the
# fixture's directory, which the program is given.
ENTRY_AREA = (110, 10, 500, 34)
SPIN_AREA = (700, 10, 90, 34)
FOCUS_MOVES = [
    ("entry, then Top N", [ENTRY, SPIN_TEXT], ["End", "BackSpace", "BackSpace", "BackSpace", "7", "Return"],
     "SCAN {} N=7", ENTRY_AREA),
    ("Top N, then entry", [SPIN_TEXT, ENTRY], ["Up"], None, SPIN_AREA),
    ("entry, then the list", [ENTRY, (400, 200)], ["x", "Return"], None, ENTRY_AREA),
]


def scenario_focus(*cases):
    failures = []
    # Return on the list opens its selected row: into a record here, rather
    # than a file manager's window over ours.
    out = hs.scratch_dir("heapscout-focus-")
    env = {"HEAPSCOUT_OPEN": windows_path(RECORDER), "ARG_RECORDER_FILE": windows_path(out.join("record"))}
    numbers = [str(number) for number in range(1, len(FOCUS_MOVES) + 1)]
    with out:
        for number in map(int, chosen(cases, *numbers)):
            name, (first, second), keys, expected, unfocused = FOCUS_MOVES[number - 1]
            fixture = hs.new_fixture(SMALL_TREE)
            with hs.Heapscout(fixture=fixture, env=env) as app:
                untouched = app.wait_drawn(unfocused)
                app.click(*first)
                app.wait_changed(untouched, unfocused, what="%s: the first widget with the focus" % name)
                # The widget that lost the focus looks as it did before it had
                # it: no focus outline, no cursor.
                app.click(*second)
                app.wait_equal(untouched, unfocused, what="%s: the first widget without the focus" % name)
                for key in keys:
                    app.key(key)
                if expected:
                    report = app.expect_one_new_report(1, "%s: the keys" % name)
                    if report[0] != expected.format(fixture):
                        failures.append("%s: the keys scanned %r, want %r" % (name, report[0], expected.format(fixture)))
                # A scan the keys should not have started comes before the
                # closing scan's report.
                app.late_check_due = True
                if app.wait_drawn(unfocused) != untouched:
                    failures.append("%s: the keys gave the first widget the focus again" % name)
                save("focus-%d" % number, app.wait_drawn())
    check(not failures, "\n".join(failures))


# --- exposure ---------------------------------------------------------------

def scenario_expose(*cases):
    """Cover part of the window and uncover it; the covered part must come
    back in every mode, and how it comes back is told apart by two traces.
    A marker drawn into a blank spot outside the covered part survives a
    repair of the exposed area only. On the native build the window's
    background is also switched to magenta behind heapscout's back: the
    server paints exposed areas with it and a redraw's XClearWindow paints the
    whole window with it, while a copy from the retained buffer brings back
    the colours of the last frame. Under wine the window is repaired by wine
    alone (see below), so there the covered part must come back and nothing
    else change."""
    failures = []
    cover_area = (500, 60, 300, 200)  # window coordinates
    blank_inside, blank_outside = (790, 65), (3, 3)  # window background above the list; top left
    for mode in chosen(cases, *RENDER_MODES):
        with hs.Heapscout(["--render-mode", mode], fixture=hs.new_fixture(SMALL_TREE)) as app:
            before = app.wait_drawn()
            put_marker(app)
            if not hs.WINE:
                app.display.set_background(app.window, 0xFF00FF)
            x, y, w, h = cover_area
            redrawn = mode == "immediate"

            def wrong_pixels(after):
                return sum(1 for yy in range(y, y + h) for xx in range(x, x + w)
                           if after[yy][xx] != before[yy][xx] and
                           not (redrawn and not hs.WINE and before[yy][xx] == before[3][3] and
                                after[yy][xx] == MAGENTA))
            app.display.uncover(app.cover(x, y, w, h))
            try:
                after = app.wait_picture(lambda picture: wrong_pixels(picture) == 0,
                                         what="%s: the covered area back" % mode)
            except AssertionError:
                after = app.wait_drawn()
                failures.append("%s: %d pixels of the covered area are wrong" % (mode, wrong_pixels(after)))
            save("expose-" + mode, after)
            # Implementation note: under wine the X window is repaired by wine
            # itself from its copy of the window surface, and the program is not
            # told (no WM_PAINT, so no Expose): the exposed part comes back and
            # nothing else of the window changes, whatever the render mode.
            if marked(after) != (mode == "dirty" or hs.WINE):
                failures.append("%s: the marker outside the exposed area was %s" % (
                    mode, "kept" if marked(after) else "painted over"))
            if not hs.WINE:
                for name, (px, py) in (("inside", blank_inside), ("outside", blank_outside)):
                    if (after[py][px] == MAGENTA) != redrawn:
                        failures.append("%s: blank pixel %s the covered area is %s: %s" % (
                            mode, name, after[py][px], "not redrawn" if redrawn else "redrawn, not copied"))
            if len(app.reports()) != 1:
                failures.append("%s: an exposure scanned" % mode)
    check(not failures, "\n".join(failures))


# --- a scan of seconds --------------------------------------------------------

# The tests' slow-down makes every file of a walk cost this many microseconds
# more, so that a tree of a few thousand files takes seconds in both builds.
SLOW_SCAN = {"HEAPSCOUT_TEST_SLOW_SCAN": "4000" if hs.WINE else "2000"}
LONG_FILES = 3000  # six seconds at 2 ms a file, twelve under wine, where the test itself is slower
STATUS = (20, 326, 920, 30)
LIST = (500, 60, 300, 200)  # a part of the list, which a scan in progress leaves alone


def long_tree():
    """A fixture of LONG_FILES files, and a small sibling named like it with
    an "x" more, which a key typed during the scan turns its path into."""
    root = hs.new_fixture([("d%d/f%04d.bin" % (i % 10, i), 1000 + i, 3600) for i in range(LONG_FILES)])
    hs.tslrun.make_tree(root + "x", [("quick.bin", 77, 3600)])
    return root


def remove_tree(root):
    hs.remove_dir(root)
    hs.remove_dir(root + "x")


def area(rows, x, y, width, height):
    return [row[x:x + width] for row in rows[y:y + height]]


def wait_progress(app, before, what="progress in the status line"):
    """The window once its status line differs from before's: the progress
    of a scan, which changes four times a second (so the whole window is
    never still while it runs)."""
    return app.wait_picture(lambda picture: picture.crop(*STATUS) != before.crop(*STATUS), quiet=0, what=what)


def type_directory(app, path):
    """Replaces the entry's text by path and presses Return."""
    app.click(*ENTRY)
    app.key("End")
    app.key("--repeat", "40", "--repeat-delay", "10", "BackSpace")
    app.type(path)
    app.key("Return")


def scenario_long_scan():
    """A scan of seconds started by Return: the status line shows its
    progress and changes while it runs, an exposure is repaired, and keys
    made meanwhile are handled in their order while it runs, a new request
    for a scan among them stopping it."""
    tree = long_tree()
    try:
        with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), env=SLOW_SCAN) as app:
            before = app.wait_drawn()
            type_directory(app, tree)
            started = time.time()
            first = wait_progress(app, before)
            second = wait_progress(app, first, "the progress text redrawn")
            save("long-scan-progress", second)
            check(len(app.reports()) == 1, "the long scan ended too soon for this test")
            check(dark_pixels(second, 22, 330, 600, 352, second[3][3]) > 0, "no status text")

            # An exposure while the scan runs: the list, which the scan
            # leaves alone, comes back as it was.
            x, y, w, h = LIST
            app.display.uncover(app.cover(x, y, w, h))
            try:
                app.wait_equal(second.crop(*LIST), LIST, what="the exposed part of the list during the scan")
            finally:
                exposed = app.image()
                save("long-scan-exposed", exposed)

            # Keys during the scan are handled while it runs, in their order:
            # "x" makes the entry name the small sibling, and Return, a request
            # for a scan, stops the long one, which never reports, and scans
            # the sibling.
            app.key("x")
            app.key("Return")
            typed = time.time() - started
            reports = app.wait_reports(2, timeout=30 * hs.SLOW)
            took = time.time() - started
            print("long scan stopped by Return: the next report %.1f s after it began; keys made by %.1f s" % (
                took, typed))
            check(reports[1][0] == "SCAN %sx N=10" % tree, "the keys were not handled in order: %r" % reports[1][0])
            check(reports[1][-1] == "top 1 of 1 files; tree total 77.0 B", reports[1][-1])
            # The sibling's scan is short: the spin button's up arrow scans it
            # again with N=11, after it.
            app.click(*SPIN_UP)
            reports = app.wait_reports(3, timeout=30 * hs.SLOW)
            check(reports[2][0] == "SCAN %sx N=11" % tree, reports[2][0])
            check(all(report[0] != "SCAN %s N=10" % tree for report in app.reports()),
                  "the stopped scan printed its report (keys made by %.1f s)" % typed)
            # The stopped scan's report would come before the closing scan's.
            check(len(app.reports()) == 3, "%d reports" % len(app.reports()))
            end = app.wait_drawn()
            save("long-scan-end", end)
            check(area(end, *STATUS) != area(second, *STATUS), "the progress text stayed")
    finally:
        remove_tree(tree)


def scenario_screenshot_long_scan():
    """--screenshot waits for a first scan of seconds: the report is printed
    whole, and the picture shows the finished list and status line."""
    tree = long_tree()
    out = hs.scratch_dir("heapscout-shot-").path
    try:
        shot = os.path.join(out, "long.png")
        started = time.time()
        status, stdout, err = hs.run_to_end(["--quiet", "--screenshot", shot], fixture=tree, env=SLOW_SCAN,
                                            timeout=120)
        took = time.time() - started
        lines = stdout.replace("\r\n", "\n").splitlines()
        check(status == 0 and err == "", "status %s, stderr %r" % (status, err))
        check(len(lines) == 12 and lines[0] == "SCAN %s N=10" % tree and
              lines[-1].startswith("top 10 of %d files" % LONG_FILES), "report %r" % (lines[:2] + lines[-1:]))
        width, height, data, _ = tslpng.read(shot)
        rows = [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in data]
        background = rows[200][400]
        for index in range(0, 10):
            y = table_row_y(index)
            check(dark_pixels(rows, 22, y - 6, 110, y + 6, background) > 0, "row %d of the picture is empty" % index)
        save("screenshot-long-scan", rows)
        print("first scan and screenshot took %.1f s" % took)
    finally:
        remove_tree(tree)
        hs.remove_dir(out)


def timed_close(app):
    sent = time.time()
    app.send_delete()
    status = app.wait(timeout=30 * hs.SLOW)
    return status, time.time() - sent


def scenario_long_scan_close():
    """A close request during a scan of seconds ends the program about as
    fast as one when idle, with status 0 and no report of the partial scan:
    during a scan started from the window, and during the first scan."""
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), env=SLOW_SCAN) as app:
        app.wait_drawn()
        status, idle = timed_close(app)
        check(status == 0, "idle close: status %s" % status)
    # Under wine a window takes seconds to tear down however it is closed.
    limit = idle + 1.0 * hs.SLOW
    tree = long_tree()
    try:
        with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), env=SLOW_SCAN) as app:
            before = app.wait_drawn()
            type_directory(app, tree)
            wait_progress(app, before)
            check(len(app.reports()) == 1, "the long scan ended too soon for this test")
            status, took = timed_close(app)
            print("close when idle: %.2f s; during a scan: %.2f s" % (idle, took))
            check(status == 0, "close during a scan: status %s, stderr %r" % (status, app.stderr_text()))
            check(took < limit, "close during a scan took %.2f s (idle: %.2f s)" % (took, idle))
            check(len(app.reports()) == 1 and len(app.stdout_lines) == len(app.reports()[0]),
                  "the partial scan printed: %r" % app.stdout_lines[len(app.reports()[0]):])

        # The first scan, before the window has shown anything: its progress
        # shows an empty list, never the list's construction-time rows.
        process = subprocess.Popen(hs.tslrun.command(hs.EXE, [tree]), cwd=tree, env=hs.tslrun.environment(SLOW_SCAN),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, start_new_session=True)
        try:
            window = hs.wait_first_window(process)
            display = hs.tslx11.Display()
            rows = display.wait_picture(window, lambda picture: dark_pixels(picture, 22, 330, 600, 352,
                                                                            picture[3][3]) > 0,
                                        timeout=10 * hs.SLOW, what="progress text in the first scan", quiet=0)
            save("first-scan-progress", rows)
            background = rows[200][400]
            check(dark_pixels(rows, 22, 330, 600, 352, rows[3][3]) > 0, "no progress text in the first scan")
            for index in range(0, 11):
                row_y = table_row_y(index)
                check(dark_pixels(rows, 22, row_y - 6, 930, row_y + 6, background) == 0,
                      "row %d of the list shows something during the first scan" % index)
            check(process.poll() is None, "the first scan ended too soon for this test")
            sent = time.time()
            display.send_delete(window)
            display.close()
            stdout, stderr = process.communicate(timeout=30 * hs.SLOW)
            took = time.time() - sent
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        print("close during the first scan: %.2f s" % took)
        check(process.returncode == 0, "close during the first scan: status %s, stderr %r" % (
            process.returncode, stderr))
        check(stdout == "", "the partial first scan printed %r" % stdout)
        check(took < limit, "close during the first scan took %.2f s (idle: %.2f s)" % (took, idle))
        hs.wait_no_windows()
    finally:
        remove_tree(tree)


def scenario_rescan_covered(*cases):
    """A rescan while another window covers part of the list. X keeps
    nothing of a window's covered part, so a copy taken from the window then
    holds what lay under the cover (or the last scan's rows where the server
    left the copy's pixels alone). Once the cover is gone the window must
    show the new scan everywhere, exactly as a redraw of the uncovered window
    shows it, in every render mode. Under wine the program draws into a
    surface of its own that wine shows, so there the covered part never goes
    missing in the first place."""
    failures = []
    cover_area = (300, 100, 400, 120)  # window coordinates: over the File and Parent dir columns
    for mode in chosen(cases, *RENDER_MODES):
        with hs.Heapscout(["--render-mode", mode], fixture=hs.new_fixture(SMALL_TREE)) as app:
            app.wait_drawn()
            # Scan ".", the fixture, from here on (see scenario_spin).
            app.click(*ENTRY)
            app.key("End")
            app.key("--repeat", "40", "BackSpace")
            app.key("Return")
            app.expect_one_new_report(1, "Return")
            x, y, w, h = cover_area
            cover = app.cover(x, y, w, h)
            # Under the cover: focus the spin button and scan again for one file.
            app.click(*SPIN_TEXT)
            app.key("Page_Down")
            report = app.expect_one_new_report(2, "Page Down")
            check(report[0] == "SCAN . N=1", "%s: Page Down scanned %r" % (mode, report[0]))
            app.wait_drawn()
            app.display.uncover(cover)
            # Drawn again where the cover was: neither the cover's green nor
            # the one colour the server paints an exposed part with.
            after = app.wait_picture(lambda picture: not uniform(picture.crop(x, y, w, h)) and
                                     not shows(picture.crop(x, y, w, h), (0, 255, 0)),
                                     what="%s: the part that was covered drawn again" % mode)
            save("rescan-covered-" + mode, after)
            # The same state drawn afresh with nothing over the window.
            app.key("Up")
            app.expect_one_new_report(3, "Up")
            app.key("Down")
            app.expect_one_new_report(4, "Down")
            fresh = app.wait_drawn()
            wrong = [(xx, yy) for yy in range(len(fresh)) for xx in range(len(fresh[0]))
                     if after[yy][xx] != fresh[yy][xx]]
            if wrong:
                xs = [p[0] for p in wrong]
                ys = [p[1] for p in wrong]
                failures.append("%s: %d pixels differ from a fresh redraw, within (%d,%d)-(%d,%d)" % (
                    mode, len(wrong), min(xs), min(ys), max(xs), max(ys)))
                save("rescan-covered-%s-fresh" % mode, fresh)
    check(not failures, "\n".join(failures))


# --- the end of the program -------------------------------------------------

def scenario_close():
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
        app.wait_drawn()
        app.send_delete()
        status = app.wait(timeout=15 * hs.SLOW)
        check(status == 0, "close request: status %s" % status)
    # With a log open, the exit handler writes its closing row on the way out.
    out = hs.scratch_dir("heapscout-close-").path
    try:
        log = os.path.join(out, "close.csv")
        with hs.Heapscout(["--logging", log, "--interval", "30"], fixture=hs.new_fixture(SMALL_TREE)) as app:
            app.wait_drawn()
            app.send_delete()
            status = app.wait(timeout=15 * hs.SLOW)
        check(status == 0, "close request while logging: status %s" % status)
        check(check_rows(csv_lines(log), 1) == 1, "one sample, then the closing row")
    finally:
        hs.remove_dir(out)
    # Without --logging and --screenshot no handler is installed: SIGINT ends
    # the program the platform's default way, not with an orderly status 0.
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
        app.signal(signal.SIGINT)
        status = app.wait(timeout=15 * hs.SLOW)
        if not hs.WINE:  # wine's default console Ctrl+C handling exits with 0
            check(status == -signal.SIGINT, "SIGINT without services: status %s" % status)


# Closing soon after a click on "Run", in a run of several programs on the
# test's one X server, as a person trying the program would: screenshots with
# and without a theme and a quiet one before the window, then the click and
# the close once the window shows the scan. The window ends with status 0 and nothing on
# standard error each time. (Under wine the close takes about 2 s, wine's own
# wait for a window manager to withdraw the window: a script that stops the
# X server within that time breaks the connection of a program still ending.)
CLOSE_AFTER_CLICK_RUNS = 3


def scenario_close_after_click():
    out = hs.scratch_dir("heapscout-close-click-").path
    failures = []
    try:
        for run in range(CLOSE_AFTER_CLICK_RUNS):
            for name, extra in (("plain", []), ("nord", ["--theme", "nord"]), ("quiet", ["--quiet"])):
                shot = os.path.join(out, "%s-%d.png" % (name, run))
                status, _, err = hs.run_to_end(extra + ["--screenshot", shot], fixture=hs.new_fixture(SMALL_TREE))
                check(status == 0 and os.path.exists(shot), "screenshot %s %d: status %s, stderr %r" % (
                    name, run, status, err))
            with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
                app.wait_drawn()
                app.click(*RUN)
                app.expect_one_new_report(1, "the click on Run")
                app.wait_drawn()
                app.send_delete()
                status = app.wait(timeout=20 * hs.SLOW)
                err = app.stderr_text()
            if status != 0 or err:
                failures.append("run %d: status %s, stderr %r" % (run, status, err[-2000:]))
    finally:
        hs.remove_dir(out)
    check(not failures, "\n".join(failures))


# Closing the window while the service thread is busy: sampling every 10 ms,
# or at the moment of the screenshot (due 2 s after start; the closes are
# spread around it). The exit must wait for the thread, keep status 0 and the
# closing row, and leave nothing on standard error (where the sanitizers of
# the native-asan build report a use after free). Each row: what runs, how
# many closes (fewer under wine, where every close takes about 2 s), and the
# delay of the first close and the step between closes, in seconds.
BUSY_CLOSES = [
    ("sampling", ["--interval", "0.01"], 20, 3, 0.05, 0.01),
    ("screenshot", [], 12, 3, 1.55, 0.08),
]


def scenario_close_busy(*cases):
    failures = []
    out = hs.scratch_dir("heapscout-close-busy-").path
    try:
        wanted = chosen(cases, *(row[0] for row in BUSY_CLOSES))
        for name, extra, native_runs, wine_runs, first_delay, step in BUSY_CLOSES:
            if name not in wanted:
                continue
            for run in range(wine_runs if hs.WINE else native_runs):
                label = "%s %d" % (name, run)
                log = os.path.join(out, "%s-%d.csv" % (name, run))
                shot = os.path.join(out, "%s-%d.png" % (name, run))
                args = ["--logging", log] + extra
                if name == "screenshot":
                    args += ["--screenshot", shot]
                started = time.time()
                with hs.Heapscout(args, fixture=hs.new_fixture(SMALL_TREE)) as app:
                    time.sleep(max(0.0, first_delay + run * step - (time.time() - started)))
                    app.send_delete()
                    status = app.wait(timeout=20 * hs.SLOW)
                    err = app.stderr_text()
                shot_taken = err == "screenshot written to %s" % shot
                # A close before the picture ends the run as a failed
                # screenshot: no file, the error and status 1.
                shot_missed = (name == "screenshot" and status == 1 and not os.path.exists(shot) and
                               err == "error: cannot write screenshot %s" % shot)
                if not shot_missed and (status != 0 or not (err == "" or shot_taken) or
                                        (name == "screenshot" and not shot_taken)):
                    failures.append("%s: status %s, stderr %r" % (label, status, err[-2000:]))
                    continue
                try:
                    check_rows(csv_lines(log), 1)
                    if shot_taken:
                        tslpng.read(shot)
                except AssertionError as problem:
                    failures.append("%s: %s" % (label, problem))
    finally:
        hs.remove_dir(out)
    check(not failures, "\n".join(failures))


# --- screenshot ---------------------------------------------------------------

def scenario_screenshot():
    out = hs.scratch_dir("heapscout-shot-").path
    try:
        path = os.path.join(out, "new/dir/shot.png")
        started = time.time()
        with hs.Heapscout(["--screenshot", path], fixture=hs.new_fixture(STARTUP_TREE)) as app:
            live = app.wait_drawn()
            status = app.wait(timeout=20 * hs.SLOW)
            elapsed = time.time() - started
            check(status == 0, "status %s, stderr %r" % (status, app.stderr_text()))
            check(app.stderr_text() == "screenshot written to %s" % path, "stderr %r" % app.stderr_text())
        check(elapsed >= 2.0, "the screenshot came after %.1f s" % elapsed)
        width, height, rows, chunks = tslpng.read(path)
        check(chunks == ["IHDR", "IDAT", "IEND"], chunks)
        check((width, height) == (960, 384), (width, height))
        check(rows == [bytes(c for p in row for c in p) for row in live], "the PNG differs from the window")
        if shutil.which("pngcheck"):
            subprocess.run(["pngcheck", "-q", path], check=True)
        save("screenshot-window", live)

        # --quiet: the same file, no notice.
        quiet = os.path.join(out, "quiet.png")
        status, _, err = hs.run_to_end(["--quiet", "--screenshot", quiet])
        check(status == 0 and err == "" and os.path.getsize(quiet) > 1000, "--quiet: %s %r" % (status, err))

        # Names outside the system's code page: Windows hands main its
        # arguments in that code page, which turned them into question marks.
        wide = os.path.join(out, "Ωmega шот/снимок ü.png")
        status, _, err = hs.run_to_end(["--screenshot", wide])
        check(status == 0 and err.replace("\r\n", "\n") == "screenshot written to %s\n" % wide,
              "non-ASCII path: status %s, stderr %r" % (status, err))
        check(tslpng.read(wide)[:2] == (960, 384), "non-ASCII path: not the window's picture")

        # Backslashes: the usual Windows path separates its directories at them
        # (Linux's / is drive Z: under wine); natively a backslash is part of a name.
        if hs.WINE:
            given = "Z:" + out.replace("/", "\\") + "\\q\\r\\s.png"
            written = os.path.join(out, "q", "r", "s.png")
        else:
            given = os.path.join(out, "q\\r", "s.png")
            written = given
        status, _, err = hs.run_to_end(["--quiet", "--screenshot", given])
        check(status == 0 and err == "", "backslash path %r: status %s, stderr %r" % (given, status, err))
        check(tslpng.read(written)[:2] == (960, 384), "backslash path: not the window's picture at %r" % written)

        # A window larger than the screen's free area (1280x1024): part of it
        # lies off the screen, and the picture still holds the whole window,
        # down to its last row of background.
        big = os.path.join(out, "big.png")
        status, _, err = hs.run_to_end(["--geometry", "1260x1004", "--screenshot", big])
        check(status == 0, "window beyond the screen: status %s, stderr %r" % (status, err))
        width, height, rows, _ = tslpng.read(big)
        check((width, height) == (1260, 1004), "window beyond the screen: %dx%d" % (width, height))
        check(rows[-1] == rows[-1][:3] * width and rows[-1][:3] == rows[0][:3],
              "window beyond the screen: the last row is not the window's background")

        # A path whose directory cannot be created.
        blocker = os.path.join(out, "plainfile")
        open(blocker, "w").close()
        bad = blocker + "/sub/shot.png"
        status, _, err = hs.run_to_end(["--screenshot", bad])
        check(status == 1, "unwritable screenshot: status %s" % status)
        check(err.replace("\r\n", "\n") == "error: cannot write screenshot %s\n" % bad, "stderr %r" % err)

        if not hs.WINE:
            # A full disk: every write is checked, nothing is reported as written.
            status, _, err = hs.run_to_end(["--screenshot", "/dev/full"])
            check(status == 1, "/dev/full: status %s" % status)
            check(err == "error: cannot write screenshot /dev/full\n", "stderr %r" % err)
    finally:
        hs.remove_dir(out)


def scenario_screenshot_stopped():
    """A screenshot run that ends before its picture is written, whatever
    ends it (the window's close, SIGINT, SIGTERM), ends as a failed
    screenshot: status 1, the error, no file; never status 0 without a
    picture. Natively a FIFO as the picture is refused at once rather than
    waited on, and so is a FIFO with no reader as the log."""
    out = tempfile.mkdtemp(prefix="heapscout-shot-stopped-")
    stops = [("close", None), ("SIGINT", signal.SIGINT)]
    if not hs.WINE:
        stops.append(("SIGTERM", signal.SIGTERM))  # wine ends at once on SIGTERM, without the handler
    try:
        for name, number in stops:
            shot = os.path.join(out, name + ".png")
            with hs.Heapscout(["--screenshot", shot], fixture=hs.new_fixture(SMALL_TREE)) as app:
                # The first report is out; the picture is due two seconds after the first frame.
                if number is None:
                    app.send_delete()
                else:
                    app.signal(number)
                status = app.wait(timeout=20 * hs.SLOW)
                err = app.stderr_text()
            check(status == 1 and err == "error: cannot write screenshot %s" % shot,
                  "%s before the picture: status %s, stderr %r" % (name, status, err))
            check(not os.path.exists(shot), "%s before the picture: a file was left" % name)
        if not hs.WINE:
            fifo = os.path.join(out, "fifo")
            os.mkfifo(fifo)
            started = time.time()
            status, _, err = hs.run_to_end(["--screenshot", fifo], fixture=hs.new_fixture(SMALL_TREE), timeout=30)
            check(status == 1 and err == "error: cannot write screenshot %s\n" % fifo,
                  "a FIFO as the picture: status %s, stderr %r" % (status, err))
            status, _, err = hs.run_to_end(["--logging", fifo], fixture=hs.new_fixture(SMALL_TREE), timeout=30)
            check(status == 2 and err == "error: cannot open logging file %s: No such device or address\n" % fifo,
                  "a FIFO without a reader as the log: status %s, stderr %r" % (status, err))
            print("the FIFOs were refused within %.1f s" % (time.time() - started))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def scenario_fonts_missing():
    """On an X server without the misc-fixed fonts (an Xvfb with only its
    built-in ones, as a font server without xfonts-base leaves it) the
    window draws with the nearest font the server has and says so on
    standard error: every row, the header and the status line carry text."""
    if hs.WINE:
        print("skip: the Windows layer maps every font name onto a Windows font")
        return
    server, display = tslrun.start_xvfb("1280x1024x24", "-fp", "built-ins", "-noreset")
    out = tempfile.mkdtemp(prefix="heapscout-fonts-")
    try:
        shot = os.path.join(out, "built-ins.png")
        status, stdout, err = hs.run_to_end(["--screenshot", shot], fixture=hs.new_fixture(STARTUP_TREE),
                                            env={"DISPLAY": display})
        warning = "warning: the X server has no font -misc-fixed-medium-r-normal--13-*; drawing with "
        check(status == 0, "status %s, stderr %r" % (status, err))
        check(err.startswith(warning) and err.endswith("instead\nscreenshot written to %s\n" % shot) and
              err.count("\n") == 2, "stderr %r" % err)
        check(len(stdout.splitlines()) == len(STARTUP_REPORT), "report %r" % stdout)
        width, height, data, _ = tslpng.read(shot)
        rows = [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in data]
        background = rows[200][400]
        for index in range(len(STARTUP_TREE)):
            y = table_row_y(index)
            check(dark_pixels(rows, 22, y - 6, 110, y + 6, background) > 20, "row %d has no text" % index)
        ink = status_ink(rows, background)
        check(ink is not None and ink[1] - ink[0] > 100, "the status line has no text: %r" % (ink,))
        save("fonts-built-ins", rows)
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(out, ignore_errors=True)


# --- the directory argument ------------------------------------------------

ENTRY_AREA = (110, 10, 500, 34)


def scenario_directory():
    """The first plain word is the first scan's directory and the entry's
    text; later words are ignored; names outside the system's code page
    arrive whole. Without one, the default directory: checked without
    creating, moving or reading anything there, by the SCAN line and by the
    entry looking exactly as when the default is given by hand."""
    base = hs.fixture_dir().path
    try:
        wide = os.path.join(base, "Ωmega шот ü")
        hs.tslrun.make_tree(wide, SMALL_TREE)
        with hs.Heapscout(["--theme", "nord"], fixture=wide) as app:
            report = app.reports()[0]
            check(report[0] == "SCAN %s N=10" % wide, "UTF-8 directory: %r" % report[0])
            check(report[-1] == "top 3 of 3 files; tree total 6.0 KiB", report[-1])
            check(all(line.endswith(tuple(os.path.join(wide, p) for p, _, _ in SMALL_TREE))
                      for line in report[1:-1]), "paths %r" % report[1:-1])

        second = os.path.join(base, "second")
        os.mkdir(second)
        with hs.Heapscout(["--geometry", "960x384", second], fixture=hs.new_fixture(SMALL_TREE)) as app:
            report = app.reports()[0]
            check(report[0] == "SCAN %s N=10" % second, "the second word was not ignored: %r" % report[0])

        entries = {}
        for label, args in (("default", []), ("by hand", [hs.DEFAULT_DIRECTORY]), ("other", [base])):
            with hs.Heapscout(args, cwd=base, scan_fixture=False) as app:
                report = app.reports()[0]
                want = "SCAN %s N=10" % (args[0] if args else hs.DEFAULT_DIRECTORY)
                check(report[0] == want, "%s: %r" % (label, report[0]))
                entries[label] = app.wait_drawn(ENTRY_AREA)
        check(entries["default"] == entries["by hand"], "the entry does not show %s" % hs.DEFAULT_DIRECTORY)
        check(entries["default"] != entries["other"], "the entry's picture does not show its text")
    finally:
        hs.remove_dir(base)


def scenario_dash_arguments():
    """A word that begins with "-" is no folder: an unknown option, status 2
    and the usage, no window and no scan. After "--" it is the folder. (-x
    itself is the one-file-system option, so the folder is called -y.)"""
    base = hs.fixture_dir().path
    try:
        hs.tslrun.make_tree(os.path.join(base, "-y"), SMALL_TREE)
        for args in (["-dashdir"], [base, "-y"]):
            with hs.Heapscout(args, cwd=base, expect_window=False, scan_fixture=False) as app:
                status = app.wait()
                err = app.stderr_text()
            check(status == 2, "%r: status %s" % (args, status))
            check(err.startswith("error: unknown option %s\nusage: heapscout " % args[-1]), "%r: stderr %r" % (args, err))
            check(app.reports() == [], "%r: a scan ran" % args)
        with hs.Heapscout(["--", "-y"], cwd=base, scan_fixture=False) as app:
            report = app.reports()[0]
            check(report[0] == "SCAN -y N=10", "after --: %r" % report[0])
            check(report[-1] == "top 3 of 3 files; tree total 6.0 KiB", report[-1])
    finally:
        hs.remove_dir(base)


def status_ink(rows, background):
    """Leftmost and rightmost ink of the status line."""
    xs = [x for y in range(330, 352) for x in range(20, 940) if not near(rows[y][x], background, 40)]
    return (min(xs), max(xs)) if xs else None


def scenario_unreadable():
    """A folder that cannot be read gives the report of an empty one, while
    the status line says why: "cannot read PATH: REASON". An empty folder
    still says "top 0 of 0 files"."""
    base = hs.fixture_dir().path
    try:
        empty = os.path.join(base, "empty")
        os.mkdir(empty)
        plain = os.path.join(base, "plain")
        open(plain, "w").close()
        long_path = os.path.join(base, *(["d" * 200] * 22))
        cases = [(empty, "top 0 of 0 files; tree total 0.0 B"), (os.path.join(base, "missing"), None),
                 (plain, None), (long_path, None)]
        width = None
        for path, status in cases:
            with hs.Heapscout([path], cwd=base, scan_fixture=False) as app:
                report = app.reports()[0]
                check(report == ["SCAN %s N=10" % path, "top 0 of 0 files; tree total 0.0 B"],
                      "%s: report %r" % (path[:80], report))
                rows = app.wait_drawn()
                ink = status_ink(rows, rows[200][400])
                check(ink is not None, "%s: no status text" % path[:80])
                if status is not None:
                    width = (ink[1] - ink[0] + 1) / len(status)  # one character of the status font
                    continue
                # The status line is as long as its text: the prefix, the path
                # and at least a word of the reason, shortened in its middle to
                # the status line's box, which it fills to within a character.
                shown = min(len("cannot read %s: reason" % path), (938 - ink[0]) / width)
                check(ink[1] - ink[0] + 1 >= (shown - 2) * width,
                      "%s: status %d pixels wide, want about %d characters" % (path[:80], ink[1] - ink[0], shown))
                save("unreadable-" + os.path.basename(path)[:10], rows)
    finally:
        hs.remove_dir(base)


# --- sorting by a column ----------------------------------------------------

# Distinct sizes, ages, types and names; two files share a folder, so the
# Parent dir order has a tie, which keeps the ranking order either way.
SORT_TREE = [
    ("b/zeta.txt", 9000, 2 * 3600),
    ("a/Beta.bin", 7000, 30 * 3600),
    ("c/alpha.gz", 500, 5 * 86400),
    ("delta.c", 300, 3 * 3600),
    ("a/omega", 100, 10 * 86400),
]
HEADER_Y = 88
COLUMN_LEFTS = [22, 117, 177, 289, 567]  # from the widths 95, 60, 112, 278, 375


def row_strip(rows, index):
    """The pixels of one list row that belong to it alone (its first line may
    be the row above's grid line)."""
    top = 78 + 20 + 2 + 18 * index
    return [row[24:930] for row in rows[top + 1:top + 18]]


def header_cells(rows):
    return [[row[left + 1:left + width - 1] for row in rows[80:97]]
            for left, width in zip(COLUMN_LEFTS, (95, 60, 112, 278, 375))]


def sort_key(column, fixture, entry):
    path, size, age = entry
    full = os.path.join(fixture, path)
    dot = full.rfind(".")
    ext = "(none)" if dot <= 0 or dot < full.rfind("/") else full[dot + 1:][:31].lower()
    return [-size, age, ext.encode(), os.path.basename(full).encode(), os.path.dirname(full).encode()][column]


def scenario_sort():
    with hs.Heapscout(fixture=hs.new_fixture(SORT_TREE)) as app:
        app.wait_drawn()
        first = app.reports()[0]
        ranking = [line[29:] for line in first[1:-1]]
        by_path = {os.path.join(app.fixture, e[0]): e for e in SORT_TREE}
        check(sorted(ranking) == sorted(by_path), "ranking %r" % ranking)
        before = app.wait_drawn()
        strips = {path: row_strip(before, i) for i, path in enumerate(ranking)}
        headers = header_cells(before)
        save("sort-before", before)

        # (column, reversed) after each click. The last pair puts the largest
        # file first again, which a new scan's selection of row 0 then keeps.
        clicks = [(0, False), (0, True), (1, False), (1, True), (3, False), (3, True), (4, False), (4, True),
                  (2, False), (2, True)]
        failures = []
        rows = before
        for column, reverse in clicks:
            app.click(COLUMN_LEFTS[column] + 30, HEADER_Y)
            # Every click moves the header's marker or turns it round.
            rows = app.wait_changed(rows, what="the list after a click on header %d" % column)
            # Stable sorts from the ranking: ties stay in ranking order both ways.
            keyed = [(sort_key(column, app.fixture, by_path[p]), i, p) for i, p in enumerate(ranking)]
            order = [p for _, _, p in sorted(keyed, key=lambda k: (k[0], k[1]))]
            if reverse:
                order = [p for _, _, p in sorted(keyed, key=lambda k: (k[0], -k[1]), reverse=True)]
            name = "%d%s" % (column, "-reversed" if reverse else "")
            # Each file's row looks as before, highlight included: the
            # selected file stays selected wherever it moves.
            shown = [row_strip(rows, i) for i in range(len(order))]
            if shown != [strips[p] for p in order]:
                failures.append("column %s: rows not in the order %r" % (name, order))
                save("sort-" + name, rows)
            cells = header_cells(rows)
            for other in range(5):
                if (cells[other] != headers[other]) != (other == column):
                    failures.append("column %s: header %d %s" % (name, other, "marked" if other != column
                                                                   else "has no marker"))
            if column == 4 and reverse:
                save("sort-parent-reversed", rows)
        check(not failures, "\n".join(failures))
        check(len(app.reports()) == 1, "a header click scanned")
        marked = rows

        # A new scan keeps the order and the marker; the report keeps the ranking.
        app.click(*RUN)
        report = app.expect_one_new_report(1, "a click on Run")
        check(report[1:] == first[1:], "the report left the ranking order:\n%s" % "\n".join(report))
        after = app.wait_drawn()
        check([row_strip(after, i) for i in range(5)] == [row_strip(marked, i) for i in range(5)],
              "a new scan did not keep the order")
        check(header_cells(after) == header_cells(marked), "a new scan lost the marker")


# --- opening a file's folder --------------------------------------------------

OPEN_TREE = [
    ("big one.bin", 9000, 3600),
    ("sub dir/it's \"q\" & ; x.txt", 5000, 3600),
    ("a&b;c/$(id) `id`.dat", 3000, 3600),
]
RECORDER = os.path.join(hs.BUILD, "arg_recorder.exe" if hs.WINE else "arg_recorder")


def windows_path(path):
    return "Z:" + path.replace("/", "\\") if hs.WINE else path


def recorded(path):
    """The arguments the recorder wrote to path, or None before it has."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().decode().split("\0")[:-1]


def read_record(path, timeout):
    """The recorder's arguments, once a started program has written them."""
    return hs.tslrun.wait_for(lambda: recorded(path), timeout, "a program started with a record in %s" % path)


def expect_no_record(path, seconds, what):
    """That no program is started has nothing to wait for: no record may
    come for seconds."""
    try:
        got = hs.tslrun.wait_for(lambda: recorded(path), seconds, "a record")
    except AssertionError:
        return
    raise AssertionError("%s: a program was started with %r" % (what, got))


def double_click(app, x, y, gap_ms):
    app.focus()
    hs.xdotool("mousemove", "--window", app.window, x, y, "click", "--repeat", 2, "--delay", gap_ms, 1)


def children_of(pid):
    """The state of each child process of pid (Z for one not reaped)."""
    return subprocess.run(["ps", "--ppid", str(pid), "-o", "stat="], capture_output=True, text=True).stdout.split()


def wait_reaped(pid, what):
    """Waits until the programs pid started have ended and pid has reaped them."""
    hs.tslrun.wait_for(lambda: not children_of(pid), 10, what, lambda: "children %r" % children_of(pid))


def scenario_open():
    out = hs.scratch_dir("heapscout-open-")
    with out:
        record = out.join("record")
        env = {"HEAPSCOUT_OPEN": windows_path(RECORDER), "ARG_RECORDER_FILE": windows_path(record)}
        with hs.Heapscout(fixture=hs.new_fixture(OPEN_TREE), env=env) as app:
            app.wait_drawn()
            paths = [line[29:] for line in app.reports()[0][1:-1]]
            check(len(paths) == 3, "report %r" % app.reports()[0])
            for index in (1, 2, 0):
                double_click(app, 300, table_row_y(index), 80)
                got = read_record(record, 10 * hs.SLOW)
                # The file as the system names it: under wine a whole
                # Windows path, backslashes only.
                want = [windows_path(paths[index])]
                check(got == want, "row %d: started with %r, want %r" % (index, got, want))
                os.remove(record)
            save("open", app.wait_drawn())

            # Not double clicks: two presses too far apart, two rows.
            double_click(app, 300, table_row_y(1), 1500)
            app.click(300, table_row_y(0))
            app.click(300, table_row_y(1))
            expect_no_record(record, 2.0 * hs.SLOW, "presses too far apart, or on two rows")
            if not hs.WINE:
                wait_reaped(app.process.pid, "the finished programs reaped")
            # A scan of a double click comes before the closing scan's.
            app.late_check_due = True

        if not hs.WINE:
            # Without HEAPSCOUT_OPEN: xdg-open on the file's folder. A
            # recorder by that name first on the search path stands in for it.
            tools = out.join("bin")
            os.mkdir(tools)
            shutil.copy(RECORDER, os.path.join(tools, "xdg-open"))
            env = {"PATH": tools + os.pathsep + os.environ["PATH"], "ARG_RECORDER_FILE": record}
            with hs.Heapscout(fixture=hs.new_fixture(OPEN_TREE), env=env) as app:
                app.wait_drawn()
                path = app.reports()[0][2][29:]
                double_click(app, 300, table_row_y(1), 80)
                got = read_record(record, 10)
                check(got == [os.path.dirname(path)], "xdg-open got %r for %r" % (got, path))
                wait_reaped(app.process.pid, "xdg-open reaped")


# --- a window people work in: size, scrolling, keys, stops, clipboard -------

# The start-up look of the nord theme, where the window, the list and the
# fields each have a colour of their own; flat, so no shadow falls beside
# a widget.
NORD = ["--theme", "nord"]
FLAT = {"TESSEL_ROUNDED": "off"}
NORD_BG = (46, 52, 64)
NORD_LIST = (59, 66, 82)


def ink(rows, x, y, width, height, background):
    return dark_pixels(rows, x, y, x + width, y + height, background)


# Each widget's box at a size (x, y, width, height): what must show there
# and what must not. At the smallest size the window goes compact: the
# directory on a line of its own, N and "Run" on the next.
def widget_boxes(width, height):
    if width >= 610 and height >= 250:
        return {"entry": (110, 10, width - 460, 34), "top n": (width - 330, 14, 60, 30),
                "spin": (width - 260, 10, 90, 34), "run": (width - 150, 10, 130, 34),
                "listing": (width - 150, 47, 130, 26),
                "list": (20, 78, width - 40, height - 152), "status": (20, height - 58, width - 40, 30)}
    run = max(40, min(130, width - 8 - 128))
    return {"entry": (84, 4, width - 88, 24), "top n": (width - 4 - run - 128, 32, 50, 24),
            "spin": (width - 4 - run - 74, 32, 70, 24), "run": (width - 4 - run, 32, run, 24),
            "listing": (width - 90, height - 24, 86, 20),
            "list": (4, 60, width - 8, height - 24 - 4 - 60), "status": (4, height - 24, width - 98, 20)}


def check_layout(rows, width, height, label):
    """Every widget drawn inside its box, each with its text or frame; the
    list's own colour right up to the edges of its box, the window's just
    outside them."""
    failures = []
    for name, (x, y, w, h) in widget_boxes(width, height).items():
        if ink(rows, x + 2, y + 2, w - 4, h - 4, NORD_BG) == 0:
            failures.append("%s: nothing of %s in %r" % (label, name, (x, y, w, h)))
        # The list's header with it, whose columns end inside the list; the
        # status line's text is shortened in its middle to its box, so that
        # the switch beside it in a compact window covers none of it.
        top = y + 6
        if x + w + 4 < width and any(rows[yy][x + w + 3] != NORD_BG for yy in range(top, y + h - 6)):
            failures.append("%s: %s reaches beyond x=%d" % (label, name, x + w))
    x, y, w, h = widget_boxes(width, height)["list"]
    if rows[y + h - 2][x + w // 2] != NORD_LIST:
        failures.append("%s: the list's bottom is not at y=%d" % (label, y + h))
    return failures


def scenario_resize():
    """The widgets follow the window's size: the entry and the list grow, N
    and "Run" keep to the right, the status line to the bottom; at the
    smallest size every widget still shows; back at the default size the
    window is what it was, pixel for pixel."""
    with hs.Heapscout(NORD, fixture=hs.new_fixture(SMALL_TREE), env=FLAT) as app:
        before = app.wait_drawn()
        failures = check_layout(before, 960, 384, "960x384")
        # The screen is 1280 pixels wide: a window reaching beyond it cannot be
        # read back whole.
        # Just wide and high enough for the wide layout, just short of it,
        # a list narrower than its columns, and the smallest window.
        for width, height in ((1200, 700), (611, 251), (609, 249), (700, 260), (200, 150), (960, 384)):
            label = "%dx%d" % (width, height)
            hs.xdotool("windowsize", app.window, width, height)

            def laid_out(picture):
                return (picture.width, picture.height) == (width, height) and \
                    not check_layout(picture, width, height, label)
            try:
                rows = app.wait_picture(laid_out, what="the window laid out at %s" % label)
            except AssertionError:
                rows = app.wait_drawn()
                check((rows.width, rows.height) == (width, height), "window is %dx%d" % (rows.width, rows.height))
                failures += check_layout(rows, width, height, label)
            save("resize-" + label, rows)
        try:
            app.wait_equal(before, what="the default size as before the window was resized")
        except AssertionError:
            failures.append("the default size shows other pixels after the window was resized")
        check(not failures, "\n".join(failures))
        check(len(app.reports()) == 1, "a resize scanned")


# 150 files; N=100 keeps the first 100, the last of which has a long name that
# fills its File cell (and sorts first by name).
LONG_NAME = "a" * 38 + ".bin"
SCROLL_TREE = [(LONG_NAME if i == 99 else "s%03d.bin" % i, 100000 - 10 * i, 3600) for i in range(150)]
SCROLL_BAR_X = 20 + 920 - 2 - 6


def set_n(app, n):
    app.click(*SPIN_TEXT)
    app.key("End")
    app.key("--repeat", "4", "BackSpace")
    app.type(str(n))
    app.key("Return")


def long_row_on_screen(rows):
    """The screen row (0-10) of a picture that shows the long name, or None."""
    for index in range(11):
        box = ink_box(rows, index, rows[table_row_y(index)][FILE_COLUMN[0] + FILE_COLUMN[1] - 4])
        if box and box[1] - box[0] > 150:
            return index
    return None


def scenario_scroll():
    """With N=100 the hundredth row comes into view by the wheel, by End,
    by Page Down and by dragging the scroll bar; Home brings the first row
    back; after a sort the selected row is still in view."""
    with hs.Heapscout(fixture=hs.new_fixture(SCROLL_TREE)) as app:
        app.wait_drawn()
        set_n(app, 100)
        report = app.expect_one_new_report(1, "N=100")
        check(report[100][29:] == os.path.join(app.fixture, LONG_NAME), "row 100 is %r" % report[100])
        start = app.wait_drawn()
        check(long_row_on_screen(start) is None, "row 100 shows before any scrolling")
        save("scroll-start", start)
        failures = []

        def row_at(name, want, test=lambda picture: True):
            """The list once it shows the long name at screen row want
            (None: not at all); a failure, and the picture, when it does not."""
            try:
                return app.wait_picture(lambda picture: long_row_on_screen(picture) == want and test(picture),
                                        what="%s: row 100 at screen row %r" % (name, want))
            except AssertionError:
                rows = app.wait_drawn()
                failures.append("%s: row 100 at screen row %r, want %r" % (name, long_row_on_screen(rows), want))
                return rows

        hs.xdotool("mousemove", "--window", app.window, 400, 200, "click", "--repeat", 40, "--delay", 20, 5)
        save("scroll-wheel", row_at("wheel", 10))

        app.click(300, table_row_y(0))  # the list takes the focus
        # Each step moves the long name into the view or out of it.
        for name, keys, want in (("Home", ["Home"], None), ("End", ["End"], 10), ("Home again", ["Home"], None),
                                 ("Page Down", ["Next"] * 10, 10), ("Page Up", ["Prior"] * 10, None)):
            for key in keys:
                app.key(key)
            row_at(name, want)

        # The thumb at the top of its trough, dragged to the bottom.
        app.focus()
        hs.xdotool("mousemove", "--window", app.window, SCROLL_BAR_X, 104, "mousedown", 1)
        for y in (150, 200, 250, 300, 306):
            hs.xdotool("mousemove", "--window", app.window, SCROLL_BAR_X, y)
        hs.xdotool("mouseup", 1)
        save("scroll-drag", row_at("drag", 10))

        # The long name selected at the bottom; sorted by name it comes first,
        # and the view follows it there.
        app.click(300, table_row_y(10))
        app.click(COLUMN_LEFTS[3] + 30, HEADER_Y)
        rows = row_at("sort", 0, lambda picture: picture.pixel(30, table_row_y(0)) == (180, 205, 240))
        save("scroll-sorted", rows)
        check(not failures, "\n".join(failures))
        check(len(app.reports()) == 2, "scrolling scanned")


def scenario_keyboard():
    """Tab and Shift+Tab move the focus entry, Top N, Run, the files/folders
    switch, list and back;
    Up in Top N, Return on Run, Return on a list row and Return in the entry
    each do what they do after a click there."""
    out = hs.scratch_dir("heapscout-keys-")
    with out:
        record = out.join("record")
        env = {"HEAPSCOUT_OPEN": windows_path(RECORDER), "ARG_RECORDER_FILE": windows_path(record)}
        with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), env=env) as app:
            app.wait_drawn()
            paths = [line[29:] for line in app.reports()[0][1:-1]]
            scans = 1
            for keys, want in ((["Tab", "Tab", "Up"], "SCAN {} N=11"),       # entry, Top N
                               (["Tab", "Return"], "SCAN {} N=11"),          # Run
                               (["Tab", "Tab", "Down", "Return"], None),     # past the switch, the list: opens row 1
                               (["shift+Tab", "shift+Tab", "space"], "SCAN {} N=11"),  # back to Run
                               (["shift+Tab", "shift+Tab", "End", "x", "Return"], "SCAN {}x N=11")):  # entry
                for key in keys:
                    app.key(key)
                if want is None:
                    got = read_record(record, 10 * hs.SLOW)
                    check(got == [windows_path(paths[1])], "%r: started with %r" % (keys, got))
                    continue
                report = app.expect_one_new_report(scans, repr(keys))
                scans += 1
                check(report[0] == want.format(app.fixture), "%r scanned %r" % (keys, report[0]))
            save("keyboard", app.wait_drawn())


def start_long_scan(app, tree):
    """Scans tree from the entry; returns the window as it was before, once
    the status line shows the scan's progress."""
    before = app.wait_drawn()
    type_directory(app, tree)
    wait_progress(app, before)
    check(len(app.reports()) == 1, "the long scan ended too soon for this test")
    return before


def scenario_escape_scan():
    """Escape stops a scan of seconds: no report, and the list and the
    status line show the previous results again."""
    tree = long_tree()
    try:
        with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), env=SLOW_SCAN) as app:
            before = start_long_scan(app, tree)
            stopped = time.time()
            app.key("Escape")
            try:
                after = app.wait_picture(lambda picture: picture.crop(*STATUS) == before.crop(*STATUS),
                                         timeout=5 * hs.SLOW, what="the status line as before the scan")
            finally:
                save("escape-scan", app.image())
            print("status line back %.2f s after Escape" % (time.time() - stopped))
            check(after.crop(20, 78, 920, 232) == before.crop(20, 78, 920, 232), "the list changed")
            # The stopped scan's report would come before the closing scan's.
            check(len(app.reports()) == 1, "the stopped scan printed a report")
            app.late_check_due = True
    finally:
        remove_tree(tree)


def scenario_rescan_during_scan():
    """Three clicks on Run during a scan of seconds give one more report,
    not three queued scans; so do three notches of the wheel on Top N,
    and that report has the last N."""
    tree = long_tree()
    try:
        with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), env=SLOW_SCAN) as app:
            for count, (name, action, n) in enumerate((
                    ("three clicks on Run", lambda: app.click(*RUN), 10),
                    ("three notches on Top N", lambda: app.click(SPIN_TEXT[0], SPIN_TEXT[1], 4), 13))):
                if count == 0:
                    start_long_scan(app, tree)
                else:
                    before = app.wait_drawn()
                    app.click(*RUN)
                    wait_progress(app, before)
                started = time.time()
                for _ in range(3):
                    action()
                reports = app.wait_reports(2 + count, timeout=60 * hs.SLOW)
                print("%s: the one scan after them ended %.1f s after the first" % (name, time.time() - started))
                # A second report of these requests would come before the
                # next round's (and the closing scan's).
                check(len(app.reports()) == 2 + count, "%s gave %d reports" % (name, len(app.reports()) - 1 - count))
                check(reports[-1][0] == "SCAN %s N=%d" % (tree, n), "%s: %r" % (name, reports[-1][0]))
                check(reports[-1][-1].startswith("top %d of %d files" % (n, LONG_FILES)), reports[-1][-1])
    finally:
        remove_tree(tree)


def xclip(*args, text=None):
    """xclip's output (None when it failed), or with text a running xclip
    that offers it until it is killed."""
    command = ["xclip", "-quiet"] + list(args) if text is not None else ["xclip", "-o"] + list(args)
    if text is not None:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, text=True)
        process.stdin.write(text)
        process.stdin.close()
        hs.tslrun.wait_for(lambda: xclip(*args) == text, 10, "xclip offering %r" % text)
        return process
    done = subprocess.run(command, capture_output=True, text=True, timeout=10)
    return done.stdout if done.returncode == 0 else None


def replace_entry_by_paste(app, keys_or_click, offer_text=None):
    """Empties the entry, pastes into it and scans what it then holds. The
    paste asks the selection's owner, so it lands some time after the key
    or the click: Return waits for it. Selecting the entry's text to empty
    it makes the window PRIMARY's owner, so another client's offer, made by
    offer_text, comes after that."""
    text = app.wait_drawn(ENTRY_AREA)
    app.click(*ENTRY)
    app.key("ctrl+a")
    app.key("BackSpace")
    empty = app.wait_changed(text, ENTRY_AREA, what="the entry emptied")
    if offer_text:
        offer_text()
    keys_or_click()
    app.wait_changed(empty, ENTRY_AREA, what="the pasted text in the entry")
    app.click(*ENTRY)
    app.key("Return")


def wait_copied(text):
    """Waits until another client reads text from CLIPBOARD."""
    return hs.tslrun.wait_for(lambda: xclip("-selection", "clipboard") == text, 10 * hs.SLOW,
                              "CLIPBOARD holding %r" % text,
                              lambda: "it holds %r" % xclip("-selection", "clipboard"))


CLIP_TREE = SMALL_TREE + [("%s/%s/deep.bin" % ("d" * 40, "e" * 40), 1, 3600)]


def scenario_clipboard():
    """Ctrl+C on a row copies its file's whole path, which another client
    reads from CLIPBOARD; Ctrl+V pastes it into the entry (from
    another client natively, back from the Windows clipboard under wine),
    and natively the middle button pastes PRIMARY where it is pressed."""
    other = hs.new_fixture([("x/y.dat", 1234, 7200)])
    offering = []
    try:
        with hs.Heapscout(fixture=hs.new_fixture(CLIP_TREE)) as app:
            before = app.wait_drawn()
            paths = [line[29:] for line in app.reports()[0][1:-1]]
            # The deep file's Parent dir is shortened: its whole path shows in
            # the status line while it is selected; a row shown whole gives
            # the scan's status back.
            app.click(300, table_row_y(3))
            app.wait_changed(before.crop(*STATUS), STATUS, what="the status line showing the whole path")
            app.click(300, table_row_y(1))
            app.key("ctrl+c")
            app.wait_equal(before.crop(*STATUS), STATUS, what="the scan's status line back")
            scans = 1
            # Under wine through wine's own export of the Windows clipboard,
            # which carries ASCII paths unchanged.
            wait_copied(paths[1])
            if not hs.WINE:
                offering.append(xclip("-selection", "clipboard", text=other))
                replace_entry_by_paste(app, lambda: app.key("ctrl+v"))
                report = app.expect_one_new_report(scans, "Ctrl+V of another client's text")
                scans += 1
                check(report[0] == "SCAN %s N=10" % other, "Ctrl+V pasted %r" % report[0])
                replace_entry_by_paste(app, lambda: app.click(*ENTRY, button=2),
                                       lambda: offering.append(offer("primary", app.fixture)))
                report = app.expect_one_new_report(scans, "the middle button")
                scans += 1
                check(report[0] == "SCAN %s N=10" % app.fixture, "the middle button pasted %r" % report[0])
                app.click(300, table_row_y(1))
                app.key("ctrl+c")
                wait_copied(paths[1])
            replace_entry_by_paste(app, lambda: app.key("ctrl+v"))
            report = app.expect_one_new_report(scans, "Ctrl+V of the copied path")
            check(report[0] == "SCAN %s N=10" % paths[1], "Ctrl+V pasted %r, want %r" % (report[0], paths[1]))
            save("clipboard", app.wait_drawn())
    finally:
        for process in offering:
            process.kill()
            process.wait()
        hs.remove_dir(other)


def scenario_primary():
    """Text selected in the entry is offered as PRIMARY, as X programs offer
    it: a double click on a word, then a middle click at the entry's end
    pastes that word there (under wine PRIMARY stays inside the program),
    and natively another client reads it."""
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
        type_directory(app, "alpha beta")
        report = app.expect_one_new_report(1, "typing alpha beta")
        check(report[0] == "SCAN alpha beta N=10", report[0])
        app.focus()
        # The text starts 8 pixels into the entry: this is inside "alpha".
        hs.xdotool("mousemove", "--window", app.window, ENTRY_AREA[0] + 14, ENTRY[1], "click", "--repeat", 2,
                   "--delay", 60, 1)
        if not hs.WINE:
            hs.tslrun.wait_for(lambda: xclip("-selection", "primary") == "alpha", 10 * hs.SLOW,
                               "PRIMARY holding the word double clicked",
                               lambda: repr(xclip("-selection", "primary")))
        app.click(ENTRY_AREA[0] + ENTRY_AREA[2] - 20, ENTRY[1], button=2)
        app.key("Return")
        report = app.expect_one_new_report(2, "the middle click")
        check(report[0] == "SCAN alpha betaalpha N=10", "the middle click pasted into %r" % report[0])


ENTRY_SELECTION = (180, 205, 245)  # the entry's selection colour without a theme


def shows_selection(picture):
    return any(pixel == ENTRY_SELECTION for row in picture.rows for pixel in row)


def offer(selection, text):
    """A running xclip that owns the selection with text, once it does."""
    process = subprocess.Popen(["xclip", "-quiet", "-selection", selection], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    process.stdin.write(text)
    process.stdin.close()
    hs.tslrun.wait_for(lambda: xclip("-selection", selection, "-t", "TARGETS"), 10 * hs.SLOW,
                       "xclip owning %s" % selection)
    return process


def scenario_paste_large():
    """Texts larger than one request pasted into the entry with Ctrl+V: one
    that fits a property whole, one that xclip sends in pieces (INCR), and
    one past the paste limit, whose first 4 MiB are kept while the status
    line says so. Under wine the Windows clipboard carries them."""
    # The cut first, while the status line shows the first scan's total.
    cases = [("5 MiB, cut", 5 << 20, True), ("200 KB", 200 * 1000, False), ("1 MB in pieces", 1000 * 1000, False)]
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE)) as app:
        scans = 1
        for number, (name, size, cut) in enumerate(cases):
            # Each text ends apart from the others: a stale report cannot pass.
            tail = "/%d" % number * 20
            text = ("abcdefghi/" * (size // 10 + 1))[:size - len(tail)] + tail
            process = offer("clipboard", text)
            try:
                before = app.wait_drawn()
                # Ctrl+A shows a selection, and the paste that replaces it
                # takes it away: the events are handled in their order.
                app.click(*ENTRY)
                app.key("ctrl+a")
                app.wait_picture(shows_selection, ENTRY_AREA, what="%s: the selection" % name)
                app.key("ctrl+v")
                app.wait_picture(lambda picture: not shows_selection(picture), ENTRY_AREA, 30 * hs.SLOW,
                                 "%s: the paste" % name)
                if cut:
                    app.wait_changed(before.crop(*STATUS), STATUS,
                                     what="%s: the status line saying the paste was cut" % name)
                    save("paste-cut", app.wait_drawn())
                app.key("Return")
                report = app.expect_one_new_report(scans, name)
                scans += 1
                want = text[:4 << 20] if cut else text
                check(report[0] == "SCAN %s N=10" % want, "%s: pasted %d bytes, %r..., want %d" % (
                    name, len(report[0]) - 10, report[0][:40], len(want)))
            finally:
                process.kill()
                process.wait()


# --- CSV logging --------------------------------------------------------------

HEADER = "timestamp,app,event,root_fs_free_bytes,root_fs_used_bytes"


def csv_lines(path):
    with open(path, "rb") as f:
        data = f.read().decode()
    if hs.WINE:
        check("\n" not in data.replace("\r\n", ""), "text mode must store CR LF")
    return data.replace("\r\n", "\n").splitlines()


def check_rows(lines, samples_at_least, app="heapscout"):
    import re
    sample = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,%s,sample,\d+,\d+$" % app)
    shutdown = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,%s,shutdown,,$" % app)
    check(lines[0] == HEADER, "header %r" % lines[0])
    body = lines[1:]
    check(shutdown.match(body[-1]), "last row %r" % body[-1])
    samples = body[:-1]
    check(len(samples) >= samples_at_least and all(sample.match(r) for r in samples), "rows %r" % body)
    return len(samples)


def samples_in(lines):
    return sum(1 for line in lines if ",sample," in line)


def wait_samples(what, lines, count):
    """Waits until lines() holds count sample rows of the log."""
    hs.tslrun.wait_for(lambda: samples_in(lines()) >= count, 10 * hs.SLOW, "%d samples in %s" % (count, what),
                       lambda: "rows %r" % lines())


def log_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode(errors="replace").splitlines()


def run_logging_until(sig, path, samples):
    """Logs every second until the log holds samples rows more, then ends
    the program with sig; returns how long it took to end."""
    count = samples_in(log_lines(path)) + samples
    with hs.Heapscout(["--logging", path, "--interval", "1"], fixture=hs.new_fixture(SMALL_TREE)) as app:
        wait_samples(path, lambda: log_lines(path), count)
        sent = time.time()
        app.signal(sig)
        status = app.wait(timeout=10 * hs.SLOW)
        took = time.time() - sent
        check(status == 0, "signal %d: status %s, stderr %r" % (sig, status, app.stderr_text()))
        return took


def scenario_logging():
    out = hs.scratch_dir("heapscout-log-").path
    try:
        path = os.path.join(out, "logs/samples.csv")
        took = run_logging_until(signal.SIGINT, path, 2)
        print("SIGINT to exit: %.2f s" % took)
        check(took < 1.0 * hs.SLOW, "SIGINT took %.2f s" % took)
        first = check_rows(csv_lines(path), 2)

        # A second run appends under the matching header.
        signals = [signal.SIGINT] if hs.WINE else [signal.SIGTERM]
        for sig in signals:
            run_logging_until(sig, path, 1)
        lines = csv_lines(path)
        check(lines.count(HEADER) == 1, "a second header was written")
        shutdowns = [i for i, line in enumerate(lines) if ",shutdown," in line]
        check(len(shutdowns) == 2, "shutdown rows %r" % shutdowns)
        check_rows(lines[:shutdowns[0] + 1], first)
        check_rows([HEADER] + lines[shutdowns[0] + 1:], 1)

        # The sampled values are the root file system's, in whole 4096-byte blocks
        # (within what other processes write meanwhile).
        fs = os.statvfs("/")
        free = fs.f_bavail * fs.f_frsize // 4096 * 4096
        used = (fs.f_blocks * fs.f_frsize // 4096 - fs.f_bfree * fs.f_frsize // 4096) * 4096
        values = [int(v) for v in lines[1].split(",")[3:]]
        check(all(v % 4096 == 0 for v in values), "values %r are not whole blocks" % values)
        used_choices = [used]
        if hs.WINE:
            # wine reports the space available to the caller as the total free
            # space too, so its used space includes the blocks reserved for root.
            used_choices.append((fs.f_blocks * fs.f_frsize // 4096 - fs.f_bavail * fs.f_frsize // 4096) * 4096)
        check(abs(values[0] - free) < 2 << 30 and min(abs(values[1] - u) for u in used_choices) < 2 << 30,
              "values %r, statvfs says %r" % (values, (free, used_choices)))

        # Logging and a screenshot together: the first sample, those due before
        # two seconds, then the closing row just before the screenshot exit.
        # Their names lie outside the system's code page (see the screenshot).
        both = os.path.join(out, "журнал Ω/both ü.csv")
        shot = os.path.join(out, "снимок Ω.png")
        status, _, err = hs.run_to_end(["--logging", both, "--interval", "0.5", "--screenshot", shot])
        check(status == 0, "logging and screenshot: status %s, stderr %r" % (status, err))
        samples = check_rows(csv_lines(both), 4)
        check(samples <= 5, "%d samples before the screenshot" % samples)
        tslpng.read(shot)

        # A file with another tool's header is refused and left alone.
        other = os.path.join(out, "other.csv")
        content = "timestamp,app,event,fps\n2024-05-01T12:34:56Z,other,sample,60\n"
        with open(other, "w") as f:
            f.write(content)
        with hs.Heapscout(["--logging", other], expect_window=False) as app:
            status = app.wait(timeout=20 * hs.SLOW)
            err = app.stderr_text()
        check(status == 2, "other header: status %s" % status)
        check(err == "error: logging file %s exists with different header 'timestamp,app,event,fps', expected '%s'; "
              "refusing to append/truncate" % (other, HEADER), "stderr %r" % err)
        check(open(other).read() == content, "the other tool's log was changed")
    finally:
        hs.remove_dir(out)


def scenario_logging_unopenable():
    out = hs.scratch_dir("heapscout-log-").path
    try:
        blocker = os.path.join(out, "plainfile")
        open(blocker, "w").close()
        bad = blocker + "/x.csv"
        with hs.Heapscout(["--logging", bad], expect_window=False) as app:
            windows = []

            def ended():
                windows.extend(hs.find_windows())
                return app.process.poll() is not None
            hs.tslrun.wait_for(ended, 20 * hs.SLOW, "heapscout ending")
            shown = bool(windows)
            status = app.wait()
            err = app.stderr_text()
        check(status == 2, "status %s" % status)
        check(err.startswith("error: cannot open logging file %s: " % bad) and len(err) > len(bad) + 32,
              "stderr %r" % err)
        check(not shown, "a window was shown")
        check(app.reports() == [], "a scan ran")
    finally:
        hs.remove_dir(out)


# --- output nobody reads, full disks ------------------------------------------

def scenario_report_pipe_closed():
    """`heapscout DIR | head -1`: the reader is gone after the first line, and
    every later report meets a pipe without a reader. The window must go on
    scanning and close normally."""
    with hs.Heapscout(fixture=hs.new_fixture(SMALL_TREE), stdout_lines_read=1) as app:
        hs.tslrun.wait_for(lambda: app.process.stdout.closed, 20 * hs.SLOW, "standard output closed after a line")
        check(app.stdout_lines[:1] and app.stdout_lines[0].startswith("SCAN "), "first line %r" % app.stdout_lines)
        for run in range(2):
            # A new largest file, which the window shows once its scan is done:
            # what tells that the scan was made, since its report is not read.
            before = app.wait_drawn()
            hs.tslrun.make_tree(app.fixture, [("run%d.bin" % run, 50000 + run, 60)])
            app.click(*RUN)
            app.wait_picture(lambda picture: picture.crop(*STATUS) != before.crop(*STATUS),
                             what="Run %d: the new scan shown" % (run + 1))
            check(app.process.poll() is None, "Run %d with nobody reading the report ended the program: status %s, "
                  "stderr %r" % (run + 1, app.process.poll(), app.stderr_text()))
        app.send_delete()
        status = app.wait()
        check(status == 0, "close after reports nobody read: status %s, stderr %r" % (status, app.stderr_text()))


def scenario_logging_pipe():
    """A log that is a pipe (/dev/stdout into a pipe) or a FIFO with a reader
    is written to, never read: reading it would wait for ever for rows only
    this program would write."""
    if hs.WINE:
        # run-wine.sh hands the program files for its standard streams, and a
        # Windows program has neither /dev/stdout nor FIFOs.
        skip("pipes and FIFOs as logs are tested natively")
    def start(log):
        try:
            return hs.Heapscout(["--logging", log, "--interval", "0.5"], fixture=hs.new_fixture(SMALL_TREE))
        except AssertionError as e:
            raise AssertionError("no scan and no window with the log on %s: %s" % (log, e))

    out = hs.scratch_dir("heapscout-log-").path
    try:
        with start("/dev/stdout") as app:
            wait_samples("standard output", lambda: list(app.stdout_lines), 2)
            app.signal(signal.SIGINT)
            status = app.wait()
            lines = [line for line in app.stdout_lines if line.startswith(("timestamp,", "20"))]
            check(status == 0, "/dev/stdout: status %s, stderr %r" % (status, app.stderr_text()))
            check_rows(lines, 2)

        fifo = os.path.join(out, "fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        got = []

        def fifo_lines():
            while True:
                try:
                    chunk = os.read(reader, 65536)
                except BlockingIOError:
                    break
                if not chunk:
                    break
                got.append(chunk)
            return b"".join(got).decode().splitlines()
        try:
            with start(fifo) as app:
                wait_samples("the FIFO", fifo_lines, 2)
                app.signal(signal.SIGINT)
                status = app.wait()
                check(status == 0, "FIFO: status %s, stderr %r" % (status, app.stderr_text()))
            check_rows(fifo_lines(), 2)
        finally:
            os.close(reader)
    finally:
        hs.remove_dir(out)


def small_disk():
    """A tmpfs of 64 KiB on a fresh directory, or None (and a note) where
    mounting is not possible. The caller unmounts it with drop_disk."""
    where = hs.scratch_dir("heapscout-disk-").path
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", where],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        os.rmdir(where)
        skip("cannot mount a small tmpfs: %s" % result.stdout.strip())
    return where


def drop_disk(where):
    subprocess.run(["umount", "-l", where], check=False)
    hs.remove_dir(where)


def fill_disk(where):
    """Takes every free byte of the disk with a filler file."""
    with open(os.path.join(where, "filler"), "wb", buffering=0) as f:
        for size in (4096, 1):
            try:
                while True:
                    f.write(b"f" * size)
            except OSError:
                pass


def scenario_logging_full_disk():
    """A log on a disk that is full: a row that does not fit leaves no part
    behind, the failure is told once, and the exit is not a success, whether
    it comes from SIGINT or from closing the window."""
    where = small_disk()
    import re
    row = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,heapscout,(sample,\d+,\d+|shutdown,,)$")
    try:
        log = os.path.join(where, "log.csv")
        # The header and a filler line end 100 bytes short of the file's
        # page: one row still fits there, the next one cannot.
        before = (HEADER + "\n" + "x" * (4096 - 100 - len(HEADER) - 2) + "\n").encode()
        with open(log, "wb") as f:
            f.write(before)
        fill_disk(where)
        for end in ("SIGINT", "close"):
            with hs.Heapscout(["--logging", log, "--interval", "0.3"], fixture=hs.new_fixture(SMALL_TREE)) as app:
                app.wait_stderr("error:")
                # More rows fail, and are not told again: rows the program's
                # own timer makes, with nothing to show for them but the text
                # that must not come, so this waits for three of them.
                time.sleep(1.0)
                if end == "SIGINT":
                    app.signal(signal.SIGINT)
                else:
                    app.send_delete()
                status = app.wait()
                err = app.stderr_text().replace("\r", "")
            check(status == 1, "%s after a failed row: status %s, stderr %r" % (end, status, err))
            check(re.fullmatch(r"error: cannot write logging file %s: [^\n]+" % re.escape(log), err),
                  "%s: stderr %r" % (end, err))
            with open(log, "rb") as f:
                data = f.read()
            check(data.startswith(before) and data.endswith(b"\n"), "%s: the log ends %r" % (end, data[-80:]))
            rows = data[len(before):].decode().replace("\r\n", "\n").splitlines()
            check(all(row.match(r) for r in rows), "%s: rows %r" % (end, rows))
    finally:
        drop_disk(where)


def scenario_screenshot_full_disk():
    """A screenshot on a full disk fails, leaves an existing picture as it
    was, and leaves no part of the new one behind."""
    where = small_disk()
    try:
        shot = os.path.join(where, "shot.png")
        old = b"the picture taken before, " * 100
        with open(shot, "wb") as f:
            f.write(old)
        fill_disk(where)
        for target in (shot, os.path.join(where, "new.png")):
            status, _, err = hs.run_to_end(["--screenshot", target], fixture=hs.new_fixture(SMALL_TREE))
            check(status == 1, "%s: status %s, stderr %r" % (target, status, err))
            check(err.replace("\r\n", "\n") == "error: cannot write screenshot %s\n" % target, "stderr %r" % err)
        with open(shot, "rb") as f:
            check(f.read() == old, "the existing picture was changed")
        left = sorted(os.listdir(where))
        check(left == ["filler", "shot.png"], "files left on the disk: %r" % left)
    finally:
        drop_disk(where)



# --- folders in the window, the space on disk, what could not be read ---------

FOLDER_TREE = [
    ("big/a.bin", 9000, 3600),
    ("big/b.bin", 100, 3600),
    ("mid/c.bin", 5000, 7200),
    ("small/d.bin", 300, 60),
    ("top.bin", 7000, 3600),
]
LISTING_BUTTON = (875, 60)
REPORT = os.path.join(hs.BUILD, "heapscout-report.exe" if hs.WINE else "heapscout-report")


def click_and_wait(app, x, y, what):
    """Clicks where the window is to change, and returns its new picture."""
    before = app.wait_drawn()
    app.click(x, y)
    return app.wait_changed(before, what=what)


def status_strip(rows):
    return [row[20:940] for row in rows[330:352]]


def scenario_folders():
    """--dirs lists the folders as heapscout-report --dirs ranks them; the
    button under Run switches between files and folders without a scan;
    sorting, double clicks (a folder row opens that folder) and the status
    line follow the view shown."""
    out = hs.scratch_dir("heapscout-folders-").path
    try:
        record = os.path.join(out, "record")
        env = {"HEAPSCOUT_OPEN": windows_path(RECORDER), "ARG_RECORDER_FILE": windows_path(record)}
        fixture = hs.new_fixture(FOLDER_TREE)
        with hs.Heapscout(["--dirs"], fixture=fixture, env=env) as app:
            app.wait_drawn()
            first = app.reports()[0]
            expected = hs.tslrun.Runner(timeout=60).run(REPORT, ["--dirs", fixture]).stdout.splitlines()
            check(first == expected, "--dirs report:\n%s\nwant:\n%s" % ("\n".join(first), "\n".join(expected)))
            folders = [line[26:] for line in first[1:-1]]
            check(folders == [fixture] + [os.path.join(fixture, d) for d in ("big", "mid", "small")],
                  "folders %r" % folders)
            shown = app.wait_drawn()
            save("folders", shown)
            folder_status = status_strip(shown)

            def opened(row, what):
                double_click(app, 300, table_row_y(row), 80)
                got = read_record(record, 10 * hs.SLOW)
                if os.path.exists(record):
                    os.remove(record)
                check(got == [windows_path(what)], "row %d opened %r, want %r" % (row, got, [windows_path(what)]))

            opened(1, folders[1])
            # Size twice: the smallest folder first. Each click on a header
            # sorts the list anew, which the next double click must meet.
            for _ in range(2):
                click_and_wait(app, COLUMN_LEFTS[0] + 30, HEADER_Y, "the folders sorted by size")
            opened(0, folders[3])
            # Type is the file count, the most first.
            click_and_wait(app, COLUMN_LEFTS[2] + 30, HEADER_Y, "the folders sorted by file count")
            opened(1, folders[1])
            click_and_wait(app, COLUMN_LEFTS[0] + 30, HEADER_Y, "the folders sorted by size again")

            # To the files, in the same order, by way of the browse view, the
            # map and the types: the largest file first.
            for view in ("browse", "map", "types"):
                click_and_wait(app, *LISTING_BUTTON, "the %s view shown" % view)
            files = click_and_wait(app, *LISTING_BUTTON, "the files shown")
            save("folders-files", files)
            opened(0, os.path.join(fixture, "big", "a.bin"))
            check(status_strip(files) != folder_status, "the status line did not follow the switch")
            # And back: the folders again, the largest first.
            shown = click_and_wait(app, *LISTING_BUTTON, "the folders shown again")
            opened(0, fixture)
            check(status_strip(shown) == folder_status, "the folders' status line changed")
            check(len(app.reports()) == 1, "a switch or a click scanned")

            # A new scan in the folder view prints the folders' report again.
            app.click(*RUN)
            report = app.expect_one_new_report(1, "a click on Run")
            check(report == expected, "the rescan's report:\n%s" % "\n".join(report))

        # Without --dirs the window starts with the files and their report.
        with hs.Heapscout(fixture=hs.new_fixture(FOLDER_TREE)) as app:
            first = app.reports()[0]
            check(first[-1] == "top 5 of 5 files; tree total 20.9 KiB", "files report %r" % first)
            opened_rows = click_and_wait(app, *LISTING_BUTTON, "the folders shown")
            check(status_strip(opened_rows) == folder_status, "the switch did not show the folders' status")
            check(len(app.reports()) == 1, "the switch scanned")
    finally:
        hs.remove_dir(out)


# Folders whose names would act on a terminal: (name on disk, as a terminal
# shows it, whether the Windows build can hold the name at all).
TERMINAL_FOLDERS = [
    ("d\u202eir", "d<RLO>ir", True),  # shown reversed otherwise
    ("e\x1b[31mred", "e?[31mred", False),  # colours the terminal otherwise
]


def terminal_text(raw):
    """What a terminal got, as text: under wine the program writes to wine's
    console, which hides and shows the cursor around each character and
    moves it over a space; those sequences are wine's, not the program's."""
    if hs.WINE:
        raw = raw.replace(b"\x1b[?25l", b"").replace(b"\x1b[?25h", b"").replace(b"\x1b[K\x1b[1C", b" ")
    return raw.replace(b"\r", b"").decode("utf-8", "replace")


def first_report_on_terminal(args, fixture):
    """Starts heapscout with its standard output on a pseudo-terminal (wine's
    console under wine) and returns the terminal's text up to the end of the
    first report; the window is then closed."""
    env = hs.tslrun.environment()
    command = hs.direct_wine_command(args, env) if hs.WINE else ([hs.EXE] + list(args), env)
    master, slave = pty.openpty()
    process = subprocess.Popen(command[0], cwd=fixture, env=command[1], stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    got = [b""]

    def report_ended():
        while select.select([master], [], [], 0)[0]:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: the program has closed the terminal
                data = b""
            if not data:
                raise AssertionError("heapscout ended before its report: %r" % got[0])
            got[0] += data
        lines = terminal_text(got[0]).split("\n")
        return len(lines) > 1 and lines[-2].startswith("top ")
    try:
        hs.tslrun.wait_for(report_ended, 30 * hs.SLOW, "the first report on the terminal",
                           lambda: "got %r" % got[0])
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        os.close(master)
        hs.wait_no_windows()
    return terminal_text(got[0])


def scenario_terminal_report():
    """On a terminal the window's reports show a name's control characters
    as "?" and its bidirectional controls as marks, as heapscout-report's
    do, the folders of --dirs as much as the files; into a pipe they are the
    exact bytes."""
    fixture = hs.new_fixture([(name + "/f.bin", 1000 * (i + 1), 3600) for i, (name, _, _) in
                              enumerate(TERMINAL_FOLDERS)])
    kept = [(name, shown) for name, shown, on_windows in TERMINAL_FOLDERS if on_windows or not hs.WINE]
    for args in (["--dirs"], []):
        shown = first_report_on_terminal(args + [fixture], fixture)
        for name, as_shown in kept:
            path = "%s/%s%s" % (fixture, as_shown, "" if args else "/f.bin")
            check(any(line.endswith(" " + path) for line in shown.split("\n")),
                  "%r: no line of %r in %r" % (args, path, shown))
            check(name not in shown, "%r: %r reached the terminal raw: %r" % (args, name, shown))
        check(hs.WINE or "\x1b" not in shown, "%r: an escape reached the terminal: %r" % (args, shown))
    with hs.Heapscout(["--dirs"], fixture=fixture) as app:
        lines = app.reports()[0]
        for name, _ in kept:
            check(any(line.endswith("/" + name) for line in lines), "piped: %r not exact in %r" % (name, lines))


def scenario_on_disk(*cases):
    """--on-disk: the Size header reads "On disk" and the ranking is the
    space on disk (a sparse file drops to the end); an option the window
    cannot use ends it with status 2 before any window. Natively, as an
    unprivileged user, a folder it cannot read ends the status line with
    "; 1 unreadable"."""
    parts = {"space": on_disk_space, "unreadable": on_disk_unreadable}
    for name in chosen(cases, *parts):
        parts[name]()


def on_disk_space():
    def space_fixture():
        fixture = hs.new_fixture([])
        with open(os.path.join(fixture, "sparse.img"), "wb") as f:
            f.truncate(8 << 20)
        with open(os.path.join(fixture, "dense.bin"), "wb") as f:
            f.write(os.urandom(100000))
        return fixture

    with hs.Heapscout(fixture=space_fixture()) as app:
        app.wait_drawn()
        by_length = [line[29:] for line in app.reports()[0][1:-1]]
        want = [os.path.join(app.fixture, n) for n in ("sparse.img", "dense.bin")]
        plain_headers = header_cells(app.image())
    check(by_length == want, "by length %r" % by_length)
    with hs.Heapscout(["--on-disk"], fixture=space_fixture()) as app:
        app.wait_drawn()
        by_space = [line[29:] for line in app.reports()[0][1:-1]]
        want = [os.path.join(app.fixture, n) for n in ("dense.bin", "sparse.img")]
        rows = app.image()
        save("on-disk", rows)
        headers = header_cells(rows)
    check(by_space == want, "on disk %r" % by_space)
    check(headers[0] != plain_headers[0] and headers[1:] == plain_headers[1:], "the Size header did not change")

    somewhere = tempfile.gettempdir()
    for args in (["--exclude", "[x", somewhere], ["--exclude=", somewhere], [somewhere, "--exclude"]):
        status, out, err = run_refused(args)
        check(status == 2 and "--exclude" in err and not out.startswith("SCAN"), "%r: %r" % (args, (status, err)))



def on_disk_unreadable():
    """The count of unreadable folders in the status line."""
    if hs.WINE or os.geteuid() != 0 or not shutil.which("setpriv"):
        skip("the unreadable count in the window (needs root natively to run as nobody)")
    area = hs.fixture_dir().path
    try:
        os.chmod(area, 0o755)
        copy = os.path.join(area, "heapscout")
        shutil.copy(hs.EXE, copy)
        wrapper = os.path.join(area, "as-nobody")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups %s "$@"\n' % copy)
        os.chmod(wrapper, 0o755)
        tree = os.path.join(area, "tree")
        hs.tslrun.make_tree(tree, [("open/a.bin", 3000, 60), ("shut/b.bin", 1000, 60)])
        for d in (area, tree, os.path.join(tree, "open")):
            os.chmod(d, 0o755)
        os.chmod(os.path.join(tree, "open", "a.bin"), 0o644)
        inks = {}
        saved = hs.EXE
        hs.EXE = wrapper
        try:
            for mode in (0o755, 0):
                os.chmod(os.path.join(tree, "shut"), mode)
                with hs.Heapscout([tree], cwd=area, scan_fixture=False) as app:
                    app.wait_drawn()
                    rows = app.image()
                    inks[mode] = status_ink(rows, rows[200][400])
                    if mode == 0:
                        save("unreadable-count", rows)
                        check(app.reports()[0][-1] == "top 1 of 1 files; tree total 2.9 KiB",
                              "report %r" % app.reports()[0])
        finally:
            hs.EXE = saved
            os.chmod(os.path.join(tree, "shut"), 0o755)
        # "top 2 of 2 files; tree total 3.9 KiB" against
        # "top 1 of 1 files; tree total 2.9 KiB; 1 unreadable": 14 characters more.
        width = (inks[0o755][1] - inks[0o755][0] + 1) / len("top 2 of 2 files; tree total 3.9 KiB")
        grown = (inks[0][1] - inks[0][0]) - (inks[0o755][1] - inks[0o755][0])
        check(abs(grown - 14 * width) <= width, "the status line grew by %d pixels, want about %d" % (grown, 14 * width))
    finally:
        hs.remove_dir(area)


# --- the browse view -----------------------------------------------------------

BROWSE_TREE = [
    ("sub/inner/deep.bin", 60000, 3600),
    ("sub/s1.bin", 30000, 3600),
    ("docs/a.txt", 20000, 7200),
    ("docs/b.pdf", 9000, 7200),
    ("docs/c.md", 500, 7200),
    ("top.iso", 40000, 3600),
    ("zeta.c", 100, 60),
]
# The root's children by size: sub/ (90000), top.iso, docs/ (29500), zeta.c.
BROWSE_LEFTS = [22, 117, 227, 287, 399]  # Size, Share, Age, Type / files, Name: the widths 95, 110, 60, 112, 543
LIST_AREA = (22, 80, 916, 228)  # the list inside its outline: header and rows
BAR_LEFT, BAR_LENGTH = BROWSE_LEFTS[1] + 5, 48


def browse_list(app):
    """The list's picture once it has settled, with the first row selected
    and the focus in the list, as a fresh window shows it after a click."""
    return app.wait_drawn(LIST_AREA)


def fresh_browse(folder):
    """The list and the status line of a window started on folder in the
    browse view: what walking to folder must show."""
    return fresh_view(["--view", "browse"], folder)


def BROWSE_ROW_CLICK(row):
    return (BROWSE_LEFTS[4] + 60, table_row_y(row))


def browse_enter(app, row, what):
    before = app.wait_drawn(LIST_AREA)
    double_click(app, *BROWSE_ROW_CLICK(row), 80)
    return app.wait_changed(before, LIST_AREA, what=what)


def browse_key(app, key, what):
    before = app.wait_drawn(LIST_AREA)
    app.key(key)
    return app.wait_changed(before, LIST_AREA, what=what)


def replace_entry(app, text):
    """Replaces the entry's text by text and presses Return."""
    before = app.wait_drawn(ENTRY_AREA)
    app.click(*ENTRY)
    app.key("ctrl+a")
    app.key("BackSpace")
    app.wait_changed(before, ENTRY_AREA, what="the entry emptied")
    app.type(text)
    app.key("Return")


def bar_cells(rows, row):
    """How many pixels of the Share column's bar in a row are of each colour."""
    y = table_row_y(row)
    counts = {}
    for x in range(BAR_LEFT, BAR_LEFT + BAR_LENGTH):
        counts[rows[y][x]] = counts.get(rows[y][x], 0) + 1
    return counts


def scenario_browse(*cases):
    """The browse view walks the scan's tree: entering a folder (double
    click, Return) and leaving it (BackSpace, Alt+Up) show what a window
    started on that folder shows, and print nothing; F5 walks the shown
    folder again and its ancestors' totals follow; a typed path under the
    root is gone to, one outside it scanned and one that does not exist is
    said; every column sorts; Ctrl+C copies the selected entry's path; the
    share bars; and --view with its errors."""
    parts = {"enter": browse_enter_case, "leave": browse_leave_case, "refresh": browse_refresh_case,
             "typed_inside": browse_typed_inside, "typed_outside": browse_typed_outside,
             "typed_missing": browse_typed_missing, "sort": browse_sort_case, "copy": browse_copy_case,
             "picture": browse_picture_case, "options": browse_options_case}
    for name in chosen(cases, *parts):
        parts[name]()


def browse_enter_case():
    out = hs.temp_dir("heapscout-browse-").path
    try:
        fixture = hs.new_fixture(BROWSE_TREE)
        sub, sub_status = fresh_browse(os.path.join(fixture, "sub"))
        docs, _ = fresh_browse(os.path.join(fixture, "docs"))
        record = os.path.join(out, "record")
        env = {"HEAPSCOUT_OPEN": windows_path(RECORDER), "ARG_RECORDER_FILE": windows_path(record)}
        with hs.Heapscout(["--view", "browse"], fixture=fixture, env=env) as app:
            # The first scan's report is the files' report, as heapscout-report prints it.
            expected = hs.tslrun.Runner(timeout=60).run(REPORT, [fixture]).stdout.splitlines()
            check(app.reports()[0] == expected, "the browse view's report:\n%s" % "\n".join(app.reports()[0]))
            root = app.wait_drawn()
            save("browse", root)
            # A double click on a folder enters it.
            check(browse_enter(app, 0, "sub entered") == sub, "the list after entering sub differs from sub's own")
            check(app.wait_drawn(STATUS) != sub_status, "the status line did not tell sub's share of the root")
            app.key("BackSpace")
            app.wait_equal(root.crop(*LIST_AREA), LIST_AREA, what="back at the root")
            # Return on a selected folder enters it too.
            app.key("End")
            app.key("Up")
            check(browse_key(app, "Return", "docs entered") == docs, "the list after Return on docs differs")
            browse_key(app, "BackSpace", "back at the root, docs selected")
            # A double click on a file shows it in its folder, as the files view does.
            double_click(app, *BROWSE_ROW_CLICK(1), 80)
            got = read_record(record, 10 * hs.SLOW)
            want = [windows_path(os.path.join(fixture, "top.iso"))]
            check(got == want, "the file opened %r, want %r" % (got, want))
            check(len(app.reports()) == 1, "walking the tree printed a report")
    finally:
        hs.remove_dir(out)


def browse_leave_case():
    fixture = hs.new_fixture(BROWSE_TREE)
    root, root_status = fresh_browse(fixture)
    sub, _ = fresh_browse(os.path.join(fixture, "sub"))
    with hs.Heapscout(["--view", "browse"], fixture=fixture) as app:
        app.wait_drawn()
        browse_enter(app, 0, "sub entered")
        browse_enter(app, 0, "inner entered")
        # BackSpace: the parent, with the folder left selected (inner is sub's first row).
        check(browse_key(app, "BackSpace", "back in sub") == sub, "BackSpace did not show sub as its own window does")
        check(browse_key(app, "alt+Up", "back at the root") == root, "Alt+Up did not show the root")
        check(app.wait_drawn(STATUS) == root_status, "the root's status line differs")
        # At the root there is no parent: nothing changes.
        app.key("BackSpace")
        app.hold_still(0.5 * hs.SLOW, LIST_AREA, what="the root's list after BackSpace at the root")
        check(app.image(*LIST_AREA) == root, "BackSpace at the root changed the list")
        # In the entry BackSpace edits the text; the list stays.
        entry = app.wait_drawn(ENTRY_AREA)
        app.click(*ENTRY)
        app.key("End")
        app.key("BackSpace")
        app.wait_changed(entry, ENTRY_AREA, what="the entry edited by BackSpace")
        check(app.image(*LIST_AREA) == root, "BackSpace in the entry went to a parent")
        check(len(app.reports()) == 1, "walking the tree printed a report")


def browse_refresh_case():
    fixture = hs.new_fixture(BROWSE_TREE)
    try:
        with hs.Heapscout(["--view", "browse", fixture], fixture=hs.new_fixture([]), scan_fixture=False) as app:
            app.wait_drawn()
            before = browse_enter(app, 0, "sub entered")
            # A file added since the scan is shown once F5 has walked sub again.
            added = os.path.join(fixture, "sub", "new.bin")
            with open(added, "wb") as f:
                f.write(b"n" * 50000)
            os.utime(added, (time.time() - 3600, time.time() - 3600))
            sub = browse_key(app, "F5", "sub refreshed")
            check(sub != before, "F5 changed nothing")
            root = browse_key(app, "BackSpace", "back at the root")
            root_status = app.wait_drawn(STATUS)
            # The other views follow the tree: past the map and the types
            # to the files, then the folders.
            for view in ("map", "types"):
                click_and_wait(app, *LISTING_BUTTON, "the %s view shown" % view)
            files = click_and_wait(app, *LISTING_BUTTON, "the files shown")
            folders = click_and_wait(app, *LISTING_BUTTON, "the folders shown")
            app.hold_still(0.5 * hs.SLOW, what="the window after the refresh")
            check(len(app.reports()) == 1, "the refresh or a switch printed a report: %r" % app.reports()[1:])
        # What new scans of the changed tree show: sub itself, and the ancestors' totals.
        check(sub == fresh_browse(os.path.join(fixture, "sub"))[0], "sub after F5 differs from sub scanned anew")
        check((root, root_status) == fresh_browse(fixture), "the root after F5 differs from a new scan's")
        check((files.crop(*LIST_AREA), files.crop(*STATUS)) == fresh_view([], fixture),
              "the files view after F5 differs from a new scan's")
        check((folders.crop(*LIST_AREA), folders.crop(*STATUS)) == fresh_view(["--view", "folders"], fixture),
              "the folders view after F5 differs from a new scan's")
    finally:
        hs.remove_dir(fixture)


def fresh_view(args, folder):
    """The list and status line of a window started with args on folder,
    which it leaves in place."""
    with hs.Heapscout(args + [folder], fixture=hs.new_fixture([]), scan_fixture=False) as app:
        return app.wait_drawn(LIST_AREA), app.wait_drawn(STATUS)


def browse_typed_inside():
    fixture = hs.new_fixture(BROWSE_TREE)
    inner, inner_status = fresh_browse(os.path.join(fixture, "sub", "inner"))
    with hs.Heapscout(["--view", "browse"], fixture=fixture) as app:
        root = app.wait_drawn(LIST_AREA)
        replace_entry(app, os.path.join(fixture, "sub", "inner"))
        app.wait_changed(root, LIST_AREA, what="sub/inner shown")
        check(app.wait_drawn(LIST_AREA) == inner, "the typed folder differs from its own window")
        app.hold_still(0.5 * hs.SLOW, what="the window after the typed folder")
        check(len(app.reports()) == 1, "a typed folder under the root was scanned")


def browse_typed_outside():
    fixture = hs.new_fixture(BROWSE_TREE)
    other = hs.new_fixture([("x/y.dat", 1234, 7200), ("z.bin", 99, 60)])
    try:
        other_list, _ = fresh_browse(other)
        with hs.Heapscout(["--view", "browse"], fixture=fixture) as app:
            app.wait_drawn()
            replace_entry(app, other)
            report = app.expect_one_new_report(1, "a folder outside the root")
            expected = hs.tslrun.Runner(timeout=60).run(REPORT, [other]).stdout.splitlines()
            check(report == expected, "the outside folder's report:\n%s" % "\n".join(report))
            check(app.wait_drawn(LIST_AREA) == other_list, "the outside folder's list differs from its own window")
            # The closing check scans a folder no scenario names, which the
            # browse view would say does not exist: it is made in the files
            # view, past the map and the types.
            for view in ("map", "types", "files"):
                click_and_wait(app, *LISTING_BUTTON, "the %s view shown" % view)
    finally:
        hs.remove_dir(other)


def browse_typed_missing():
    fixture = hs.new_fixture(BROWSE_TREE)
    with hs.Heapscout(["--view", "browse"], fixture=fixture) as app:
        shown = app.wait_drawn()
        browse_enter(app, 0, "sub entered")
        sub = app.wait_drawn()
        replace_entry(app, os.path.join(fixture, "no such"))
        app.wait_changed(sub.crop(*STATUS), STATUS, what="the status line telling the missing folder")
        app.hold_still(0.5 * hs.SLOW, what="the window after the missing folder")
        check(app.image(*LIST_AREA) == sub.crop(*LIST_AREA), "the view changed for a folder that does not exist")
        check(len(app.reports()) == 1, "a folder that does not exist was scanned")
        # The status line holds as many characters as the message has, in
        # the width sub's status gave them.
        sub_text = "87.9 KiB in 2 files, 56.4% of the root"
        sub_ink = status_ink(sub, shown[200][400])
        width = (sub_ink[1] - sub_ink[0] + 1) / len(sub_text)
        ink = status_ink(app.image(), shown[200][400])
        message = "no such folder: " + os.path.join(fixture, "no such")
        check(abs((ink[1] - ink[0] + 1) - len(message) * width) <= 2 * width,
              "the status line is %d pixels wide, want about %d" % (ink[1] - ink[0] + 1, len(message) * width))


def browse_sort_case():
    fixture = hs.new_fixture(BROWSE_TREE)
    # (column, the path the first row copies afterwards)
    clicks = [
        ("Name", "docs"), ("Name", "zeta.c"), ("Size", "sub"), ("Size", "zeta.c"), ("Age", "zeta.c"),
        ("Age", "docs"), ("Type / files", "docs"), ("Type / files", "top.iso"), ("Share", "sub"), ("Share", "zeta.c"),
    ]
    columns = {"Size": 0, "Share": 1, "Age": 2, "Type / files": 3, "Name": 4}
    with hs.Heapscout(["--view", "browse"], fixture=fixture) as app:
        app.wait_drawn()
        app.click(*BROWSE_ROW_CLICK(0))
        for column, first in clicks:
            click_and_wait(app, BROWSE_LEFTS[columns[column]] + 30, HEADER_Y, "sorted by %s" % column)
            app.key("Home")
            app.key("ctrl+c")
            wait_copied(os.path.join(fixture, first))
        check(len(app.reports()) == 1, "sorting scanned")


def browse_copy_case():
    fixture = hs.new_fixture(BROWSE_TREE)
    with hs.Heapscout(["--view", "browse"], fixture=fixture) as app:
        app.wait_drawn()
        app.click(*BROWSE_ROW_CLICK(1))
        app.key("ctrl+c")
        wait_copied(os.path.join(fixture, "top.iso"))
        browse_enter(app, 0, "sub entered")
        app.key("ctrl+c")
        wait_copied(os.path.join(fixture, "sub", "inner"))
        app.key("Down")
        app.key("ctrl+c")
        wait_copied(os.path.join(fixture, "sub", "s1.bin"))


def browse_picture_case():
    """The share bars: each row's bar filled to its share of the folder, in
    the theme's accent over its border colour, or the built-in colours."""
    total = sum(size for _, size, _ in BROWSE_TREE)
    shares = [90000 / total, 40000 / total, 29500 / total, 100 / total]
    for args, fill, trough, name in ((["--view", "browse"], (70, 110, 190), (215, 215, 215), "browse-plain"),
                                     (["--view", "browse", "--theme", "nord"], (136, 192, 208), (76, 86, 106),
                                      "browse-nord")):
        with hs.Heapscout(args, fixture=hs.new_fixture(BROWSE_TREE)) as app:
            rows = app.wait_drawn()
            save(name, rows)
            for row, share in enumerate(shares):
                cells = bar_cells(rows, row)
                filled = cells.get(fill, 0)
                check(abs(filled - share * BAR_LENGTH) <= 1 and filled + cells.get(trough, 0) == BAR_LENGTH,
                      "%s: row %d's bar %r, want %.1f of %d filled" % (name, row, cells, share * BAR_LENGTH, BAR_LENGTH))


def browse_options_case():
    """--view chooses the first view (--dirs stays --view folders); an
    unknown or missing view ends with status 2 before any scan; the switch
    goes through files, folders and browse without a scan."""
    fixture = hs.new_fixture(BROWSE_TREE)
    for args in (["--view", "bogus", fixture], ["--view=", fixture], [fixture, "--view"]):
        status, out, err = run_refused(args)
        check(status == 2 and "view" in err and not out.startswith("SCAN"), "%r: %r" % (args, (status, out, err)))
    dirs = hs.tslrun.Runner(timeout=60).run(REPORT, ["--dirs", fixture]).stdout.splitlines()
    with hs.Heapscout(["--view=folders", fixture], fixture=hs.new_fixture([]), scan_fixture=False) as app:
        check(app.reports()[0] == dirs, "--view=folders printed %r" % app.reports()[0])
        folders = app.wait_drawn()
    with hs.Heapscout(["--view", "files"], fixture=fixture) as app:
        files = app.wait_drawn()
        check(app.reports()[0][-1].startswith("top 7 of 7 files"), "--view files printed %r" % app.reports()[0])
        shown = click_and_wait(app, *LISTING_BUTTON, "the folders shown")
        check(shown.crop(*LIST_AREA) == folders.crop(*LIST_AREA), "the switch did not show the folders")
        browse = click_and_wait(app, *LISTING_BUTTON, "the browse view shown")
        check(browse.crop(*LIST_AREA) != files.crop(*LIST_AREA), "the browse view shows the files")
        for view in ("map", "types"):
            click_and_wait(app, *LISTING_BUTTON, "the %s view shown" % view)
        shown = click_and_wait(app, *LISTING_BUTTON, "the files shown again")
        check(shown.crop(*LIST_AREA) == files.crop(*LIST_AREA), "the files came back otherwise")
        check(len(app.reports()) == 1, "a switch scanned")


def run_refused(args):
    """Runs heapscout with args and no window expected: status, stdout, stderr."""
    r = hs.tslrun.Runner(timeout=60).run(hs.EXE, args)
    return r.status, r.stdout, r.stderr

SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items() if name.startswith("scenario_")}

# The scenarios made of independent cases, with their cases: the build runs
# each case as a test of its own from a list of its own, which must name
# every case here, or a case added to a table would silently never run.
CASES = {
    "startup": ("present", "missing"),
    "looks": tuple(LOOKS),
    "focus": tuple(str(number) for number in range(1, len(FOCUS_MOVES) + 1)),
    "expose": RENDER_MODES,
    "rescan_covered": RENDER_MODES,
    "close_busy": tuple(row[0] for row in BUSY_CLOSES),
    "on_disk": ("space", "unreadable"),
    "browse": ("enter", "leave", "refresh", "typed_inside", "typed_outside", "typed_missing", "sort", "copy",
               "picture", "options"),
}


def check_split(rows):
    """rows: the build's list, each "SCENARIO CASE..."."""
    listed = {row.split()[0]: tuple(row.split()[1:]) for row in rows}
    check(listed == CASES, "the build runs the cases %r, the scenarios have %r" % (listed, CASES))


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--check-split":
        check_split(sys.argv[2:])
        print("ok: every case of every split scenario runs")
        sys.exit(0)
    if len(sys.argv) < 2 or sys.argv[1] not in SCENARIOS:
        print("usage: %s {%s} [CASE...]" % (sys.argv[0], "|".join(SCENARIOS)))
        sys.exit(2)
    hs.private_display()
    try:
        SCENARIOS[sys.argv[1]](*sys.argv[2:])
    except Skipped as reason:
        print("skip:", reason)
        sys.exit(hs.tslrun.SKIP_STATUS)
    print("ok", " ".join(sys.argv[1:]))
