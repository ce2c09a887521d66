#!/usr/bin/env python3
"""What the Win32 display layer presents reaches the X server's window.

Runs x11_present_demo.exe under wine, finds its X window by its title,
reads its pixels back from the X server until they are the expected ones; sends the window
manager's delete request through libX11 (as a window manager would) and
checks that it arrives as the close ClientMessage and that XFlush presents
the demo's next picture; resizes the X window and checks the ConfigureNotify
and the repainted, grown picture.
"""
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import tslrun  # noqa: E402
import tslx11  # noqa: E402
from tslx11 import xdotool  # noqa: E402

DEMO = sys.argv[1]
TITLE = "tessel-present-%d" % os.getpid()
check = tslrun.Checks()


def send_delete(window_id):
    """What a window manager sends when the user closes the window."""
    display = tslx11.Display()
    try:
        display.send_delete(window_id)
    finally:
        display.close()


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
    found = tslrun.wait_for(lambda: xdotool("search", "--name", "^%s$" % TITLE, check=False).split(), 10,
                            "window %s" % TITLE)
    return int(found[0])


def colours_at(display, window_id, points):
    picture = display.capture(window_id)
    if picture is None:
        return {point: None for point in points}
    return {(x, y): "%02X%02X%02X" % picture.pixel(x, y) if x < picture.width and y < picture.height else None
            for x, y in points}


def expect(window_id, wanted, stage):
    """Reads the window back until it shows the wanted colours (wine copies
    what the program presents to the X window on its own time), then checks
    each of them."""
    display = tslx11.Display()
    try:
        # Only what is visible can be read back: keep the window on top.
        xdotool("windowraise", window_id)
        try:
            tslrun.wait_for(lambda: colours_at(display, window_id, wanted) == wanted, 10, stage)
        except AssertionError:
            pass
        colours = colours_at(display, window_id, wanted)
    finally:
        display.close()
    for point, colour in wanted.items():
        check("%s at %s" % (stage, point), colours[point] == colour, "%s, wanted %s" % (colours[point], colour))


def main():
    process = subprocess.Popen(tslrun.command(DEMO, [TITLE]), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        first = read_line(process)
        if first != "ready":
            raise SystemExit("demo said %r" % first)
        window_id = find_window()
        wanted = {(5, 5): "FF0000", (150, 60): "0000FF", (25, 25): "00FF00", (99, 119): "FF0000"}
        expect(window_id, wanted, "after map and flush")

        send_delete(window_id)
        check.equal("the first close", read_line(process), "close 1 protocol")
        check.equal("a flush after the first close", read_line(process), "flushed")
        wanted = {(25, 25): "FFFF00", (5, 5): "FF0000"}
        expect(window_id, wanted, "after XFlush")

        # A size change from outside: the back buffer keeps its top-left
        # part and the new area shows the window background.
        xdotool("windowsize", window_id, 300, 160)
        check.equal("the resize", read_line(process), "configure 300 160")
        wanted = {(5, 5): "FF0000", (150, 60): "0000FF", (25, 25): "FFFF00",
                  (250, 60): "FFFFFF", (50, 140): "FFFFFF"}
        expect(window_id, wanted, "after the resize")

        send_delete(window_id)
        check.equal("the second close", read_line(process), "close 2 protocol")
        check.equal("the demo's exit status", process.wait(timeout=20), 0)
    finally:
        if process.poll() is None:
            process.kill()
    return check.finish()


if __name__ == "__main__":
    sys.exit(main())
