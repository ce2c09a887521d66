#!/usr/bin/env python3
"""What the Win32 display layer presents reaches the X server's window.

Runs x11_present_demo.exe under wine, finds its X window by its title,
captures it with ImageMagick's import and compares pixels; sends the window
manager's delete request through libX11 (as a window manager would) and
checks that it arrives as the close ClientMessage and that XFlush presents
the demo's next picture; resizes the X window and checks the ConfigureNotify
and the repainted, grown picture.
"""
import ctypes
import ctypes.util
import os
import select
import subprocess
import sys
import tempfile
import time

DEMO = sys.argv[1]
RUN_WINE = os.path.join(os.environ["TSL_SOURCE_DIR"], "tests", "support", "run-wine.sh")
TITLE = "tessel-present-%d" % os.getpid()


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete(window_id):
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(Event)]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise SystemExit("cannot open the X display")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    xlib.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    xlib.XCloseDisplay(display)


def read_line(process, seconds=20):
    deadline = time.time() + seconds
    line = b""
    while time.time() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if not ready:
            continue
        byte = os.read(process.stdout.fileno(), 1)
        if not byte:
            break
        if byte == b"\n":
            return line.decode().strip()
        line += byte
    raise SystemExit("no line from the demo within %d s (got %r)" % (seconds, line))


def find_window():
    for _ in range(100):
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE],
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.1)
    raise SystemExit("window %s not found" % TITLE)


def capture(window_id, points):
    with tempfile.TemporaryDirectory() as work:
        shot = os.path.join(work, "shot.png")
        # Only what is visible can be captured: keep the window on top.
        subprocess.run(["xdotool", "windowraise", str(window_id)], check=True)
        time.sleep(0.2)
        subprocess.run(["import", "-window", str(window_id), shot], check=True)
        colours = {}
        for x, y in points:
            text = subprocess.run(["convert", shot, "-crop", "1x1+%d+%d" % (x, y), "+repage",
                                   "-depth", "8", "txt:-"],
                                  capture_output=True, text=True, check=True).stdout
            pixel_line = text.strip().splitlines()[-1]  # after the enumeration header
            colours[(x, y)] = pixel_line.split("#")[1][:6].upper()
        return colours


def expect(colours, wanted, stage):
    failures = ["%s at %s: %s, wanted %s" % (stage, point, colours[point], colour)
                for point, colour in wanted.items() if colours[point] != colour]
    return failures


def main():
    process = subprocess.Popen([RUN_WINE, DEMO, TITLE], stdout=subprocess.PIPE,
                               stdin=subprocess.DEVNULL)
    failures = []
    try:
        first = read_line(process)
        if first != "ready":
            raise SystemExit("demo said %r" % first)
        window_id = find_window()
        time.sleep(0.5)  # let the X server settle the newly mapped window
        wanted = {(5, 5): "FF0000", (150, 60): "0000FF", (25, 25): "00FF00", (99, 119): "FF0000"}
        failures += expect(capture(window_id, wanted), wanted, "after map and flush")

        send_delete(window_id)
        failures += [] if read_line(process) == "close 1 protocol" else ["first close not seen"]
        if read_line(process) != "flushed":
            failures.append("no flush after the first close")
        time.sleep(0.3)
        wanted = {(25, 25): "FFFF00", (5, 5): "FF0000"}
        failures += expect(capture(window_id, wanted), wanted, "after XFlush")

        # A size change from outside: the back buffer keeps its top-left
        # part and the new area shows the window background.
        subprocess.run(["xdotool", "windowsize", str(window_id), "300", "160"], check=True)
        line = read_line(process)
        if line != "configure 300 160":
            failures.append("resize reported as %r" % line)
        time.sleep(0.5)
        wanted = {(5, 5): "FF0000", (150, 60): "0000FF", (25, 25): "FFFF00",
                  (250, 60): "FFFFFF", (50, 140): "FFFFFF"}
        failures += expect(capture(window_id, wanted), wanted, "after the resize")

        send_delete(window_id)
        failures += [] if read_line(process) == "close 2 protocol" else ["second close not seen"]
        status = process.wait(timeout=20)
        if status != 0:
            failures.append("demo exited with %d" % status)
    finally:
        if process.poll() is None:
            process.kill()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
