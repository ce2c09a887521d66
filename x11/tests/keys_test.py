#!/usr/bin/env python3
"""Real key and pointer events through the X server into a layer window.

keyecho (run under wine) prints every event it reads with XNextEvent; this
script types into it with xdotool and checks keysym, text, keycode and state.

1. On the test's display: a window drawing a line in each of the two faces is
   captured with ImageMagick's import and the text is looked for on screen.
2. On a private X server with a US layout: Shift, Caps Lock, Shift+Tab, the
   keypad Enter, a double click and the wheel.
3. On the same private server switched to a German layout: non-ASCII text on
   keys of the table, XLookupString's null, zero and short buffers on a
   two-byte text, and a dead key.
4. US international: a dead key, posted as a message (wine's input method
   keeps a real one to itself) and typed for real.

The private server keeps layout changes and Caps Lock away from every other
test on the shared display; -noreset keeps its layout while no client is
connected. The first window goes on the test's own display so that the wine
prefix's desktop process, when this test is the first to need it, starts
there and not on the private server that goes away at the end.

Implementation note: wine sends key presses to the foreground window of its
desktop, not to the X window that has the focus, and every wine process of
the prefix shares one desktop: a window that another test maps meanwhile
takes the keys away, on whichever X server it lives. The typing phases
therefore run keyecho in a wine desktop of its own (explorer /desktop=...),
where it is the only window; a right click activates it before typing.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import tslrun  # noqa: E402
from tslx11 import xdotool  # noqa: E402

exe = sys.argv[1]
build = os.environ.get("TSL_BUILD_DIR", tempfile.gettempdir())
check = tslrun.Checks()


class Echo:
    """One keyecho process and the lines it has printed so far."""

    def __init__(self, title, display, *extra, own_desktop=False):
        program, args = exe, [title, *extra]
        self.own_desktop = own_desktop and exe.endswith(".exe")
        if self.own_desktop:
            program, args = "explorer", [f"/desktop=x11text{os.getpid()},800x600", exe, *args]
        cmd = tslrun.command(program, args, wine=exe.endswith(".exe"))
        env = dict(os.environ, DISPLAY=display)
        self.display = display
        self.title = title
        self.log = tempfile.NamedTemporaryFile(prefix="x11text-echo-", suffix=".txt", delete=False)
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.window = None

    def xdotool(self, *args):
        return xdotool(*args, display=self.display, check=False)

    def lines(self):
        with open(self.log.name, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        return [line.strip() for line in text.replace("\r\n", "\n").split("\n") if line.strip()]

    def wait_for(self, pattern, timeout=30, after=0):
        """The first line from index after on that matches pattern, once
        keyecho has printed it; None when it ends or timeout passes first."""
        def found():
            hit = next((line for line in self.lines()[after:] if re.search(pattern, line)), None)
            return hit or (self.proc.poll() is not None and [None])
        try:
            hit = tslrun.wait_for(found, timeout, "keyecho printing %r" % pattern)
        except AssertionError:
            return None
        return hit if isinstance(hit, str) else None

    def expect(self, pattern, after=0):
        """Waits for a line keyecho prints for an event the test made."""
        line = self.wait_for(pattern, after=after)
        if line is None:
            raise RuntimeError(f"keyecho printed no {pattern!r}: {self.lines()}")
        return line

    def start(self):
        if not self.wait_for(r"^ready "):
            raise RuntimeError(f"keyecho did not start: {self.lines()}")
        self.window = tslrun.wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name",
                                                           f"^{re.escape(self.title)}$").split(), 15,
                                      f"window {self.title!r}")[0]
        self.focus_target = self.window
        if self.own_desktop:
            desktop = self.xdotool("search", "--name", f"^x11text{os.getpid()} - ").split()
            if desktop:
                self.focus_target = desktop[0]
            # A click makes keyecho the active window of its desktop: once it
            # has read the click, the keys go to it.
            self.xdotool("mousemove", "--window", self.window, "200", "70", "click", "3")
            self.expect(r"^button release button=3 ")
        self.xdotool("windowfocus", "--sync", self.focus_target)

    def finish(self):
        """Ends keyecho (F12, or a click for the faces) and returns the events it printed."""
        if self.title.startswith("x11text faces"):
            self.xdotool("mousemove", "--window", self.window, "200", "70", "click", "1")
        else:
            self.xdotool("windowfocus", "--sync", self.focus_target)
            self.xdotool("key", "F12")
        if not self.wait_for(r"^bye$", timeout=15):
            self.proc.kill()
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        lines = self.lines()
        os.unlink(self.log.name)
        print(f"--- {self.title} on {self.display}", *lines, sep="\n", flush=True)
        return lines


KEY_LINE = re.compile(r"^key (press|release) keycode=0x(\w+) state=0x(\w+) keysym=0x(\w+) lookup=0x(\w+) "
                      r"text=(\S+) null=(-?\d+),0x(\w+) zero=(-?\d+),0x(\w+) short=(-?\d+),(\S+),(\w+)$")


def key_events(lines):
    events = []
    for line in lines:
        m = KEY_LINE.match(line)
        if m:
            events.append({
                "kind": m[1], "keycode": int(m[2], 16), "state": int(m[3], 16), "keysym": int(m[4], 16),
                "lookup": int(m[5], 16), "text": "" if m[6] == "-" else m[6], "null": (int(m[7]), int(m[8], 16)),
                "zero": (int(m[9]), int(m[10], 16)), "short": (int(m[11]), m[12], m[13]), "line": line,
            })
    return events


def presses(events):
    return [e for e in events if e["kind"] == "press"]


def find_press(events, keycode, start=0):
    for i in range(start, len(events)):
        if events[i]["kind"] == "press" and events[i]["keycode"] == keycode:
            return i, events[i]
    return None, None


def each_event_consistent(name, events):
    """What holds for every key event whatever was typed."""
    for e in events:
        check(f"{name}: XLookupKeysym matches XLookupString", e["keysym"] == e["lookup"], e["line"])
        check(f"{name}: null buffer copies nothing but sets the keysym", e["null"] == (0, e["keysym"]), e["line"])
        check(f"{name}: zero size copies nothing but sets the keysym", e["zero"] == (0, e["keysym"]), e["line"])
        if e["kind"] == "release":
            check(f"{name}: a release has no text", e["text"] == "", e["line"])
        expected_short = e["text"][:2] if e["text"] else "-"
        check(f"{name}: a one-byte buffer takes the first byte, unterminated",
              e["short"] == (1 if e["text"] else 0, expected_short, "intact"), e["line"])


# The punctuation keys of the table: keysym without and with Shift (US legends).
OEM_KEYSYMS = {
    0xBA: (0x3B, 0x3A), 0xBB: (0x3D, 0x2B), 0xBC: (0x2C, 0x3C), 0xBD: (0x2D, 0x5F), 0xBE: (0x2E, 0x3E),
    0xBF: (0x2F, 0x3F), 0xC0: (0x60, 0x7E), 0xDB: (0x5B, 0x7B), 0xDC: (0x5C, 0x7C), 0xDD: (0x5D, 0x7D),
    0xDE: (0x27, 0x22),
}


def set_layout(display, *layout):
    subprocess.run(["setxkbmap", "-display", display, *layout], check=True, timeout=30)


def keys_echo(display, name, layout, *extra):
    """A keyecho in a wine desktop of its own on display, with the keyboard
    switched to layout, ready to be typed into; and x, which runs xdotool
    there."""
    set_layout(display, *layout)
    echo = Echo(f"x11text keys {name} {os.getpid()}", display, *extra, own_desktop=True)
    echo.start()
    return echo, echo.xdotool


def typed_events(echo, name):
    """Ends keyecho; returns the lines it printed and its key events, each
    checked for what holds whatever was typed."""
    lines = echo.finish()
    events = key_events(lines)
    each_event_consistent(name, events)
    return lines, events


def faces_on_screen(display):
    """The two faces drawn by XDrawString reach the screen: capture and look."""
    echo = Echo(f"x11text faces {os.getpid()}", display, "--faces")
    echo.start()
    shot = os.path.join(build, "x11text-faces.png")
    # The window may still be on its way to the screen.
    tslrun.wait_for(lambda: subprocess.run(["import", "-display", display, "-window", echo.window, shot], timeout=60,
                                           stderr=subprocess.DEVNULL).returncode == 0, 10, "a capture of the faces")
    raw = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=60).stdout
    size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True,
                          check=True, timeout=60).stdout.split()
    width, height = int(size[0]), int(size[1])
    ink_rows = sorted({i // 3 // width for i in range(0, len(raw), 3)
                       if raw[i:i + 3] == bytes((0x10, 0x20, 0x60))})
    lines = echo.finish()
    faces = next((line for line in lines if line.startswith("faces ")), "")
    check("faces: both fonts load", faces != "", lines)
    # Two bands of text rows 30 pixels apart (baselines 30 and 60 of the client area).
    bands = []
    for row in ink_rows:
        if bands and row - bands[-1][1] <= 3:
            bands[-1][1] = row
        else:
            bands.append([row, row])
    check("faces: two lines of text in the ink colour on screen", len(bands) == 2, f"bands {bands} of {height}")
    if len(bands) == 2:
        check("faces: baselines 30 pixels apart", abs((bands[1][1] - bands[0][1]) - 30) <= 1, bands)
    print(f"faces: {faces}; captured {width}x{height} to {shot}; ink bands {bands}", flush=True)


def us_layout(display):
    echo, x = keys_echo(display, "us", ["us"])
    x("keydown", "shift")
    x("key", "a")
    x("keyup", "shift")
    x("key", "Caps_Lock")
    x("key", "shift+a")
    x("key", "a")
    x("key", "Caps_Lock")
    x("key", "shift+Tab", "KP_Enter", "Return", "shift+1", "Escape", "Home", "F5")
    # A double click on one spot, then one notch of the wheel each way.
    # Two moves inside the window: the first may only bring the pointer in.
    x("mousemove", "--window", echo.window, "60", "50")
    x("mousemove", "--window", echo.window, "70", "55")
    echo.expect(r"^motion ")
    x("click", "--repeat", "2", "--delay", "100", "1")
    x("click", "4")
    x("click", "5")
    lines, events = typed_events(echo, "us")
    cursor = 0

    def expect(name, keycode, keysym, text, state_bits, state_mask=0x3):
        nonlocal cursor
        index, event = find_press(events, keycode, cursor)
        if event is None:
            check(name, False, f"no press of keycode 0x{keycode:02x} after event {cursor}: {lines}")
            return
        cursor = index + 1
        check(f"{name}: keysym", event["keysym"] == keysym, event["line"])
        check(f"{name}: text", event["text"] == text, event["line"])
        check(f"{name}: state", event["state"] & state_mask == state_bits, event["line"])

    expect("Shift+A", 0x41, 0x41, "41", 0x1)
    expect("Caps Lock, Shift+A", 0x41, 0x61, "61", 0x3)
    expect("Caps Lock, A", 0x41, 0x41, "41", 0x2)
    expect("Shift+Tab", 0x09, 0xFE20, "09", 0x1)
    expect("keypad Enter", 0x0D, 0xFF8D, "0d", 0x0)
    expect("Return", 0x0D, 0xFF0D, "0d", 0x0)
    expect("Shift+1", 0x31, 0x31, "21", 0x1)
    expect("Escape", 0x1B, 0xFF1B, "1b", 0x0)
    expect("Home", 0x24, 0xFF50, "", 0x0)
    expect("F5", 0x74, 0xFFC2, "", 0x0)
    caps_presses = [e for e in presses(events) if e["keycode"] == 0x14]
    check("Caps Lock presses", len(caps_presses) == 2 and all(e["keysym"] == 0xFFE5 for e in caps_presses),
          caps_presses)
    releases_a = [e for e in events if e["kind"] == "release" and e["keycode"] == 0x41]
    check("releases of A", len(releases_a) == 3, releases_a)
    check("the state after Caps Lock off", all(e["state"] & 0x2 == 0 for e in events[-3:]), events[-3:])

    buttons = [line for line in lines if line.startswith("button ")]
    clicks = [line for line in buttons if "button=1" in line]
    # Both presses of a double click arrive, as X delivers them.
    check("double click: press, release, press, release",
          [line.split()[1] for line in clicks] == ["press", "release", "press", "release"], buttons)
    wheel = [line.split()[1] + line.split()[2] for line in buttons if "button=4" in line or "button=5" in line]
    check("wheel: one pair per notch", wheel == ["pressbutton=4", "releasebutton=4", "pressbutton=5",
                                                 "releasebutton=5"], buttons)
    check("motion arrives without PointerMotionMask", any(line.startswith("motion ") for line in lines),
          "no motion line")
    spots = {tuple(line.split()[3:5]) for line in clicks}
    check("the clicks report one spot", len(spots) == 1, clicks)


def german_layout(display):
    echo, x = keys_echo(display, "de", ["de"])
    x("key", "udiaeresis", "odiaeresis", "adiaeresis", "shift+udiaeresis")
    x("key", "dead_circumflex")
    x("key", "space")
    x("key", "z")
    lines, events = typed_events(echo, "de")
    typed = [e for e in presses(events) if e["text"]]
    texts = [e["text"] for e in typed]
    expected = ["c3bc", "c3b6", "c3a4", "c39c"]
    check("German letters arrive as UTF-8 text", texts[:4] == expected, texts)
    for e in typed[:4]:
        keysyms = OEM_KEYSYMS.get(e["keycode"])
        check("an umlaut key is a punctuation key of the table", keysyms is not None, e["line"])
        if keysyms:
            check("its keysym follows the US legend, Shift included",
                  e["keysym"] == keysyms[e["state"] & 0x1], e["line"])
        check("a one-byte buffer gets the lead byte only", e["short"] == (1, e["text"][:2], "intact"), e["line"])
    # The dead key types nothing by itself: no event carries a lone circumflex
    # (U+005E) or its spacing form, whether wine passes the key on or keeps it.
    check("the dead key types no text of its own",
          not any(e["text"] in ("5e", "cb86") for e in presses(events)[4:]), "a circumflex typed")
    # A German Z sits where a US layout has Y: the keycode follows the layout.
    index, z = find_press(events, 0x5A)
    check("German z", z is not None and z["keysym"] == 0x7A and z["text"] == "7a", z)


def international_layout(display):
    echo, x = keys_echo(display, "intl", ["us", "-variant", "intl"], "--post-dead")
    x("key", "dead_acute")
    x("key", "e")
    lines, events = typed_events(echo, "intl")
    # The posted presses come first: the dead apostrophe key, then E.
    posted = presses(events)[:2]
    check("posted dead key and E arrive", [e["keycode"] for e in posted] == [0xDE, 0x45], lines)
    if len(posted) == 2:
        dead, letter = posted
        check("a dead key is a KeyPress with its keysym", dead["keysym"] == 0x27, dead["line"])
        check("a dead key has empty text", dead["text"] == "", dead["line"])
        check("the next letter types", letter["keysym"] == 0x65 and letter["text"] in ("65", "c3a9"),
              letter["line"])
    # Typed for real, the dead key gives no text of its own either.
    check("the real dead key types no text", not any(e["text"] in ("27", "c2b4") for e in events), lines)


def main():
    display = os.environ.get("DISPLAY")
    if not display:
        print("no DISPLAY", flush=True)
        return 1
    faces_on_screen(display)
    server, private = tslrun.start_xvfb("1280x1024x24", "-noreset")
    try:
        us_layout(private)
        german_layout(private)
        international_layout(private)
    finally:
        server.kill()
        server.wait()
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
