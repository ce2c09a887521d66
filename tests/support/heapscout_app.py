"""Runs the real heapscout executable of the build under test (the Windows
one through run-wine.sh) and drives it the way a person would: xdotool for
keys, clicks and the wheel, its standard output for the reports, its window's
pixels through tslx11.

Every start scans a fixture of its own: the fixture's directory is handed to
heapscout as its directory argument, so nothing outside the test's temporary
directories is created, moved or replaced, whenever a test is killed.

A scenario waits only for what it checks, each wait against a deadline
(tslrun.wait_for): the lines of standard output and error (wait_line,
wait_reports, wait_stderr), the window's picture (wait_drawn, wait_picture,
wait_equal, wait_changed, wait_pixel), a property of the window
(wait_property) and the end of the program (wait)."""
import atexit
import os
import re
import signal
import subprocess
import threading

import tslrun
import tslx11
from tslx11 import xdotool

BUILD = os.environ["TSL_BUILD_DIR"]
PLATFORM = os.environ.get("TSL_PLATFORM", "posix")
WINE = PLATFORM == "win32"
EXE = os.path.join(BUILD, "heapscout.exe" if WINE else "heapscout")
TITLE = "heapscout - kitbench"
# The entry of the fixed layout, in window coordinates, and the text the
# check for late reports puts before the entry's text (see
# Heapscout.late_reports_check).
ENTRY = (300, 27)
FENCE_KEYS = ("f", "e", "n", "c", "e")
FENCE_SCAN = "SCAN fence"
DEFAULT_DIRECTORY = "/root/sandpile"
# The fixtures lie in folders of their own under /tmp rather than under the
# test's TMPDIR: the scenarios' pictures and key sequences were laid out for
# paths of that length (an entry cleared with 40 BackSpaces, a Parent dir
# shown whole), and the user nobody can reach them there.
FIXTURE_BASE = "/tmp"
FIXTURE_PREFIX = "heapscout-e2e-"
# Under wine every scenario runs in a copy of the run's wine prefix of its
# own (the runner's DISPLAY option): the wine processes of one prefix share
# one idea of the active window, even across X displays, and keys reach only
# the active one, so another test's window popping up in a shared prefix
# would swallow our keys.
# Slower under wine: its process start, its tail-based output relay.
SLOW = 3.0 if WINE else 1.0
# Under wine the X window shows what the program drew once wine copies its
# surface there, which it does on a timer of its own.
QUIET = tslx11.QUIET_SECONDS * (2 if WINE else 1)


def private_display():
    """Makes sure DISPLAY is an Xvfb of this test alone, so that no other
    test's windows overlap ours or take the keyboard focus: the one the test
    runner started for it (TSL_PRIVATE_DISPLAY), else one of our own. Wine is
    content with it too: a prefix whose desktop runs on another display still
    puts this program's windows on the display it is given."""
    if os.environ.get("TSL_PRIVATE_DISPLAY") == os.environ.get("DISPLAY", ""):
        return None
    server, display = tslrun.start_xvfb("1280x1024x24", "-noreset")
    atexit.register(server.kill)
    os.environ["DISPLAY"] = display
    return server


def temp_dir(prefix=FIXTURE_PREFIX, base=FIXTURE_BASE):
    """A temporary directory of the test's own (tslrun.TempDir), under
    FIXTURE_BASE unless base says otherwise."""
    return tslrun.TempDir(prefix, base)


def fixture_dir():
    """A temporary directory of the test's own for a tree the program scans."""
    return temp_dir()


def scratch_dir(prefix):
    """A temporary directory of the test's own under its TMPDIR, which the
    test runner removes even when the test is killed: for what the program
    writes."""
    return tslrun.TempDir(prefix)


def new_fixture(files):
    """A fresh fixture tree of files, as tslrun.make_tree takes them; the
    Heapscout that scans it removes it."""
    root = fixture_dir().path
    tslrun.make_tree(root, files)
    return root


remove_dir = tslrun.remove_tree


def direct_wine_command(args, env):
    """wine itself with the settings of run-wine.sh, for a test that needs
    the program's standard output to be its own pipe rather than the file
    run-wine.sh relays (which never breaks). Returns the command and its
    environment."""
    subprocess.run([os.path.join(tslrun.HERE, "wine-prefix.sh"), "ensure", os.environ["WINEPREFIX"]], check=True)
    env = dict(env, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d")
    return ["wine", EXE] + list(args), env


def find_windows():
    out = xdotool("search", "--name", "^%s$" % re.escape(TITLE), check=False)
    return [int(w) for w in out.split()]


def wait_no_windows(timeout=10):
    """A killed program's window goes away asynchronously."""
    tslrun.wait_for(lambda: not find_windows(), timeout, "no heapscout window open")


class Heapscout:
    """One running heapscout. stdout and stderr are collected line by line.
    The fixture is the directory argument unless scan_fixture is false (the
    program then scans its default directory); it is also the working
    directory unless cwd says otherwise. With stdout_lines_read N, standard
    output is a pipe that is read for N lines and then closed, as
    `heapscout | head -N` does; the first report is then not waited for."""

    def __init__(self, args=(), fixture=None, cwd=None, env=None, expect_window=True, scan_fixture=True,
                 stdout_lines_read=None):
        self.fixture = fixture or new_fixture([])
        self.stdout_lines, self.stderr_lines = [], []
        self._lock = threading.Lock()
        self.counted = 0  # reports the scenario has waited for
        self.late_check_due = False
        wait_no_windows()
        args = list(args) + ([self.fixture] if scan_fixture else [])
        full_env = tslrun.environment(env)
        if stdout_lines_read is not None and WINE:
            command, full_env = direct_wine_command(args, full_env)
        else:
            command = tslrun.command(EXE, args)
        self.process = subprocess.Popen(command, cwd=cwd or self.fixture, env=full_env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, start_new_session=True)
        self._readers = [threading.Thread(target=self._read,
                                          args=(self.process.stdout, self.stdout_lines, stdout_lines_read)),
                         threading.Thread(target=self._read, args=(self.process.stderr, self.stderr_lines))]
        for reader in self._readers:
            reader.daemon = True
            reader.start()
        if expect_window and stdout_lines_read is None:
            self.wait_reports(1, timeout=30 * SLOW)
        self.window = self.wait_window() if expect_window else None
        self.display = tslx11.Display() if expect_window else None

    def _read(self, stream, lines, limit=None):
        for line in stream:
            with self._lock:
                lines.append(line.rstrip("\n").rstrip("\r"))
                if limit is not None and len(lines) >= limit:
                    break
        if limit is not None:
            stream.close()

    # --- output ------------------------------------------------------------
    def reports(self):
        """The reports printed so far, each a list of its lines."""
        with self._lock:
            lines = list(self.stdout_lines)
        found = []
        for line in lines:
            if line.startswith("SCAN "):
                found.append([line])
            elif found:
                found[-1].append(line)
        return found

    def _ended(self):
        """True once the program has ended and all it wrote has been read."""
        if self.process.poll() is None:
            return False
        for reader in self._readers:
            reader.join(timeout=5)
        return True

    def wait_reports(self, count, timeout=None):
        """Waits until count reports have been printed whole; returns them all."""
        self.counted = max(self.counted, count)

        def whole():
            done = self.reports()
            if len(done) >= count and done[count - 1][-1].startswith("top "):
                return done
            if self._ended() and len(self.reports()) < count:
                raise AssertionError("heapscout ended after %d of %d reports; stdout %r stderr %r" % (
                    len(self.reports()), count, self.stdout_lines, self.stderr_lines))
            return None
        return tslrun.wait_for(whole, timeout or 10 * SLOW, "%d reports" % count, lambda: "have %d; stdout %r stderr %r" % (
            len(self.reports()), self.stdout_lines, self.stderr_lines))

    def wait_line(self, pattern, after=0, stream="stdout", timeout=None):
        """Waits for a line of standard output (or of "stderr") that
        pattern (a regular expression, or a function of the line) matches,
        among the lines from index after on; returns that line."""
        lines = self.stdout_lines if stream == "stdout" else self.stderr_lines
        matches = pattern if callable(pattern) else re.compile(pattern).search

        def found():
            with self._lock:
                candidates = lines[after:]
            hit = next((line for line in candidates if matches(line)), None)
            if hit is None and self._ended():
                with self._lock:
                    hit = next((line for line in lines[after:] if matches(line)), None)
                if hit is None:
                    raise AssertionError("heapscout ended without a line matching %r on %s: %r" % (
                        pattern, stream, lines[-10:]))
            return hit
        return tslrun.wait_for(found, timeout or 10 * SLOW, "a line matching %r on %s" % (pattern, stream),
                               lambda: "last lines %r" % lines[-10:])

    def wait_stderr(self, pattern, timeout=None):
        """Waits for a line of standard error that pattern matches."""
        return self.wait_line(pattern, stream="stderr", timeout=timeout)

    def expect_one_new_report(self, before, action_name):
        """After an action: exactly one report more than `before`, and no
        second one however long we wait for it. The program scans only on
        an event and handles its events in their order, so a second report
        of this action would come before the report of any later event: when
        the scenario leaves its `with` block, one more scan of our own checks
        that (see late_reports_check). Every report a scenario starts must
        therefore be waited for before it leaves the block."""
        reports = self.wait_reports(before + 1)
        assert len(reports) == before + 1, "%s gave %d reports" % (action_name, len(reports) - before)
        self.late_check_due = True
        return reports[-1]

    def late_reports_check(self):
        """Puts FENCE_KEYS before the entry's text and presses Return: a
        scan of a directory no scenario names, whose report must come right
        after the reports the scenario waited for. Input events keep their
        order on their way into the program (a close request would not: wine
        takes a posted message before queued input), and a report's lines
        keep theirs on standard output, so anything an earlier action still
        started shows up as a report between the two."""
        counted = self.counted
        if self.process.poll() is None:
            self.click(*ENTRY)
            xdotool("key", "--clearmodifiers", "Home", *FENCE_KEYS, "Return")

            def fenced():
                reports = self.reports()
                fence = [i for i, report in enumerate(reports)
                         if report[0].startswith(FENCE_SCAN) and report[-1].startswith("top ")]
                assert fence or self.process.poll() is None, "heapscout ended before the closing scan: %r %r" % (
                    self.stdout_lines[-5:], self.stderr_lines[-5:])
                return fence and reports[counted:fence[0]] + [None]
            late = tslrun.wait_for(fenced, 30 * SLOW, "the report of the closing scan",
                                   lambda: "stdout %r" % self.stdout_lines[-5:])[:-1]
        else:
            self.wait(timeout=10 * SLOW)
            late = self.reports()[counted:]
        assert not late, "%d report(s) after the %d the scenario waited for: %r" % (
            len(late), counted, [report[0] for report in late])

    def stderr_text(self):
        with self._lock:
            return "\n".join(self.stderr_lines)

    # --- window ------------------------------------------------------------
    def wait_window(self, timeout=None):
        return wait_first_window(self.process, timeout, lambda: "stdout %r stderr %r" % (
            self.stdout_lines, self.stderr_lines))

    def image(self, *area):
        """The window's picture now (tslx11.Picture): for a picture that
        must be drawn first, wait for it with one of the waits below."""
        return self.display.image(self.window, *area)

    def wait_picture(self, test=None, area=None, timeout=None, what="the window's picture", quiet=QUIET):
        """The window's picture (or area's), once the program has finished
        drawing it and test(picture) holds (see tslx11.Display.wait_picture);
        with quiet=0 the first capture for which test holds."""
        return self.display.wait_picture(self.window, test, area, timeout or 20 * SLOW, what, quiet)

    def wait_drawn(self, area=None, timeout=None):
        """The window as drawn: a picture of more than one colour that has
        stayed the same, as after start-up or any other action that leaves
        nothing else to wait for."""
        return self.wait_picture(lambda picture: picture.data != picture.data[:4] * (picture.width * picture.height),
                                 area, timeout, "the window drawn")

    def wait_equal(self, expected, area=None, timeout=None, what="the window as before"):
        """The window's picture once it is expected (a Picture or rows)."""
        return self.wait_picture(lambda picture: picture == expected, area, timeout, what)

    def wait_changed(self, before, area=None, timeout=None, what="the window changed"):
        """The window's picture once it differs from before, drawn whole."""
        return self.wait_picture(lambda picture: picture != before, area, timeout, what)

    def wait_pixel(self, x, y, colour, timeout=None):
        """The window's picture once the pixel at (x, y) has colour."""
        return self.wait_picture(lambda picture: picture.pixel(x, y) == tuple(colour), None, timeout,
                                 "pixel (%d,%d) of colour %r" % (x, y, tuple(colour)))

    def hold_still(self, seconds, area=None, what="the window"):
        """For a check that an action changes nothing, where there is no
        event to wait for: the picture (of area) must stay as it is now for
        seconds. The one timed wait of the scenarios; it fails as soon as
        the picture changes."""
        first = self.display.wait_picture(self.window, None, area, 10 * SLOW, what, 0)
        changed = {}

        def still():
            picture = self.display.capture(self.window, *(area or ()))
            if picture != first:
                changed["picture"] = picture
                return True
            return False
        try:
            tslrun.wait_for(still, seconds, "a change")
        except AssertionError:
            return first
        raise AssertionError("%s changed where nothing was to change it" % what)

    def wait_property(self, name, test=lambda value: value is not None, timeout=None):
        """A property of the window once test(value) holds."""
        return self.display.wait_property(self.window, name, test, timeout or 10 * SLOW)

    def cover(self, x, y, width, height):
        """A window of another client over the area (window coordinates) of
        heapscout's window; give it to self.display.uncover to take it away."""
        wx, wy, _, _ = self.display.geometry(self.window)
        return self.display.cover(wx + x, wy + y, width, height)

    def click(self, x, y, button=1):
        self.focus()
        xdotool("mousemove", "--window", self.window, x, y, "click", button)

    def focus(self):
        xdotool("windowfocus", "--sync", self.window, check=False)

    def key(self, *keys):
        self.focus()
        xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.focus()
        xdotool("type", "--delay", 30, text)

    def send_delete(self):
        self.display.send_delete(self.window)

    # --- end ---------------------------------------------------------------
    def signal(self, number):
        self.process.send_signal(number)

    def wait(self, timeout=None):
        try:
            return self.process.wait(timeout=timeout or 20 * SLOW)
        finally:
            for reader in self._readers:
                reader.join(timeout=5)

    def close(self):
        if self.display:
            self.display.close()
            self.display = None
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.window is not None:
            wait_no_windows()
        remove_dir(self.fixture)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, traceback):
        try:
            if exc_type is None and self.late_check_due:
                self.late_reports_check()
        finally:
            self.close()


def run_to_end(args, fixture=None, timeout=60, env=None, cwd=None):
    """Runs heapscout to its end without looking at its window; returns
    (status, stdout, stderr)."""
    fixture = fixture or new_fixture([])
    full_env = dict(os.environ)
    full_env.update(env or {})
    try:
        process = subprocess.Popen(tslrun.command(EXE, list(args) + [fixture]), cwd=cwd or fixture, env=full_env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        out, err = process.communicate(timeout=timeout * SLOW)
        return process.returncode, out, err
    finally:
        remove_dir(fixture)


def wait_first_window(process, timeout=None, detail=None):
    """The window of a heapscout process once it is mapped at its size."""
    display = tslx11.Display()

    def mapped():
        for window in find_windows():
            geometry = display.geometry(window)
            if geometry and display.mapped(window) and geometry[2] >= 200:
                return window
        if process.poll() is not None:
            raise AssertionError("heapscout ended (status %s) without a window; %s" % (
                process.poll(), detail() if detail else ""))
        return None
    try:
        return tslrun.wait_for(mapped, timeout or 20 * SLOW, "the heapscout window", detail)
    finally:
        display.close()
