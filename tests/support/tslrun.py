"""What the script tests share: running a program of either build the way
the tests need it, a private X server, temporary directories, fixture trees
declared as data, waiting for a condition against a deadline, and checks
that collect their failures.

A program ending in .exe runs under wine through run-wine.sh (its own prefix,
no debug chatter, no crash dialog); everything else runs directly. Texts come
back decoded, with the Windows C runtime's CRLF line ends turned back into
LF, so that both builds are held to the same expected text.
"""
import os
import select
import shutil
import stat
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_WINE = os.path.join(HERE, "run-wine.sh")

# Variables of the framework that would change a program's behaviour when
# inherited from the person running the tests.
TESSEL_VARIABLES = ("TESSEL_THEME", "TESSEL_RENDER_MODE", "TESSEL_ROUNDED", "TESSEL_NO_CACHE")

# The exit status of a test that could not run here, which ctest reports
# as skipped (SKIP_RETURN_CODE; run-test.sh exits with it too).
SKIP_STATUS = 125

# A display name no server answers to.
NO_SUCH_DISPLAY = ":31987"

# How long a new X server may take to tell its display number.
XVFB_START_SECONDS = 20


def command(program, args=(), wine=None):
    """The command line that runs program with args: a Windows program (a
    name ending in .exe, unless wine says otherwise) through run-wine.sh."""
    if wine is None:
        wine = program.endswith(".exe")
    return ([RUN_WINE] if wine else []) + [program] + list(args)


def sanitized(program):
    """True for a build under AddressSanitizer: its shadow memory makes
    address-space limits and peak-memory figures meaningless."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


def environment(env=None):
    """The tests' environment without the framework's variables, with env on top."""
    full_env = {k: v for k, v in os.environ.items() if k not in TESSEL_VARIABLES}
    full_env.update(env or {})
    return full_env


def start_xvfb(screen, *options):
    """Starts a private Xvfb with one screen of `screen` (WIDTHxHEIGHTxDEPTH)
    on a display number the server picks itself, as tests/support/xvfb.sh
    does for the shell scripts. Returns the server's process, which the
    caller stops, and its display name."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                                   "-nolisten", "tcp", *options], pass_fds=(write_end,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        os.close(read_end)
        raise
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + XVFB_START_SECONDS
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.endswith(b"\n"):
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb -screen 0 %s did not start" % screen)
    return server, ":" + number.decode().strip()


# How often wait_for looks again: often enough that a wait ends soon after
# its condition holds, seldom enough that a wait for a window's picture
# leaves the machine to the program drawing it.
POLL_SECONDS = 0.02


def wait_for(condition, timeout, what, detail=None):
    """Calls condition() until it returns something true, and returns that.
    When timeout seconds pass first, raises AssertionError saying what was
    waited for, with detail(), when given, or else the last value condition
    returned. The one place where the tests wait: every other wait is for
    something a test can see (a line, a file, a picture, a property)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("%s: not within %.1f s; %s" % (what, timeout, detail() if detail else
                                                                  "last %r" % (value,)))
        time.sleep(POLL_SECONDS)


def remove_tree(path):
    """Removes a directory and everything in it, folders a test made
    unreadable included; nothing when it is not there. Only what lies
    inside the directory has its permissions changed on the way, never the
    folder that holds it."""
    top = os.path.abspath(path)
    opened = set()

    def opened_and_removed(function, failed, _):
        # A folder inside the tree that the test closed: open it (and the
        # folder holding the failed entry) once, and try again.
        again = False
        for each in (os.path.dirname(failed), failed):
            each = os.path.abspath(each)
            inside = each == top or each.startswith(top + os.sep)
            if inside and each not in opened and os.path.isdir(each) and not os.path.islink(each):
                opened.add(each)
                try:
                    os.chmod(each, stat.S_IRWXU)
                    again = True
                except OSError:
                    pass
        if not again:
            return
        try:
            if os.path.isdir(failed) and not os.path.islink(failed):
                shutil.rmtree(failed, onerror=opened_and_removed)
            else:
                function(failed)
        except OSError:
            pass
    if os.path.lexists(top):
        shutil.rmtree(top, onerror=opened_and_removed)


class TempDir:
    """A new directory of the test's own, removed with everything in it by
    remove() or at the end of a `with` block. It lies under TMPDIR, which
    the test runner gives every test (else the system's temporary folder),
    or under base where one is given (a folder another user can reach, for a
    test that runs a program as that user). The name has no dot: the reports
    some tests expect were written for paths without one."""

    def __init__(self, prefix="tsl-", base=None):
        self.path = tempfile.mkdtemp(prefix=prefix.replace(".", "-"), dir=base)

    def join(self, *parts):
        return os.path.join(self.path, *parts)

    def remove(self):
        remove_tree(self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()

    def __str__(self):
        return self.path

    def __fspath__(self):
        return self.path


def make_tree(root, files):
    """Builds a fixture tree under root from data: files holds (relative
    path, size in bytes, age in seconds). Sizes are made sparse, so large
    files cost nothing. Paths may be bytes where root is."""
    os.makedirs(root, exist_ok=True)
    now = time.time()
    for rel, size, age in files:
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.truncate(size)
        os.utime(path, (now - age, now - age))


def make_chain(root, depth, sizes=()):
    """A chain of depth nested directories "d" below root, made with
    relative calls; at every level a file of each of the sizes (the size
    plus the level, so that every file differs), named a0.bin, a1.bin...,
    a day old, so that the reports of two runs are the same bytes."""
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY)
    day_ago = time.time() - 86400
    try:
        for level in range(depth + 1):
            for i, size in enumerate(sizes):
                f = os.open(f"a{i}.bin", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
                os.truncate(f, size + level)
                os.utime(f, (day_ago, day_ago))
                os.close(f)
            if level == depth:
                break
            os.mkdir("d", dir_fd=fd)
            nfd = os.open("d", os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = nfd
    finally:
        os.close(fd)


def remove_chain(root, depth, files):
    """Takes a chain of make_chain apart, deepest first, with relative calls."""
    fd = os.open(root, os.O_RDONLY)
    for _ in range(depth):
        below = os.open("d", os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = below
    for level in range(depth, -1, -1):
        for i in range(files):
            os.unlink(f"a{i}.bin", dir_fd=fd)
        if level < depth:
            os.rmdir("d", dir_fd=fd)
        if level == 0:
            break
        above = os.open("..", os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = above
    os.close(fd)
    os.rmdir(root)


class Checks:
    """Checks that collect their failures: a failure is printed when it is
    found, and finish() prints the count and gives the exit status."""

    DETAIL_LIMIT = 2000  # characters of a failure's detail that are printed

    def __init__(self):
        self.count = 0
        self.failures = []
        self.skipped = []

    def __call__(self, name, condition, detail=""):
        """Checks that condition holds; returns it."""
        self.count += 1
        if not condition:
            text = "%s: %s" % (name, str(detail)[:self.DETAIL_LIMIT])
            self.failures.append(text)
            print("FAIL", text, flush=True)
        return condition

    def equal(self, name, got, want):
        """Checks that got is want, and shows both when it is not."""
        self.count += 1
        if got != want:
            self.failures.append(name)
            print("FAIL %s\n  got:  %r\n  want: %r" % (name, got, want), flush=True)
        return got == want

    def skip(self, part):
        """A part of the test that cannot run here (part says which, and
        why): said at once, and at the end the test is reported skipped
        unless a check failed."""
        self.skipped.append(part)
        print("skip:", part, flush=True)

    def not_in_this_build(self, part):
        """A part that this build has not got (one the other builds run),
        as a build without a 16-bit display has no test of one: said, and
        neither a skip nor a check."""
        print("not in this build:", part, flush=True)

    def finish(self):
        """Prints the count and returns the exit status: 1 when a check
        failed, else SKIP_STATUS when a part was skipped, else 0."""
        print("%d checks, %d failed%s" % (self.count, len(self.failures), "; skipped: %s" % "; ".join(self.skipped)
                                           if self.skipped else ""), flush=True)
        if self.failures:
            return 1
        return SKIP_STATUS if self.skipped else 0


def from_text_mode(data):
    """The Windows C runtime writes every line end as CRLF. Only a stream
    that does so consistently is turned back into LF: a bare LF or a stray
    CR stays in place and shows up as a difference."""
    if data.count(b"\n") == data.count(b"\r\n") and data.count(b"\r") == data.count(b"\r\n"):
        return data.replace(b"\r\n", b"\n")
    return data


class Result:
    """How a run ended: status (the exit status, or "timeout"), out and err
    (the bytes of its standard streams, from text mode back to LF for a
    Windows program), stdout and stderr (the same decoded)."""

    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err
        self.stdout = out.decode("utf-8", "replace")
        self.stderr = err.decode("utf-8", "replace")

    def __repr__(self):
        return repr((self.status, self.out, self.err))


class Runner:
    def __init__(self, timeout=30):
        self.timeout = timeout
        self.wine = os.environ.get("TSL_PLATFORM") == "win32"

    def no_display_variants(self):
        """Ways to run a program that must not need a display: natively with
        DISPLAY unset and with a display name no server answers to.

        Under wine the program keeps the test's display. Implementation note:
        the first process of a prefix that loads USER32 starts the prefix's
        desktop process, which keeps the DISPLAY it found for as long as the
        wine server lives; started without one, every later window of every
        test in the shared prefix fails to appear. A program that does not
        need the display still shows it there by exiting at once instead of
        waiting in its event loop."""
        return ["inherit"] if self.wine else [None, NO_SUCH_DISPLAY]

    def run(self, program, args, env=None, display="inherit", timeout=None, raw=False):
        """Runs program; raw keeps a Windows program's output bytes as they
        came, for output that is written in binary mode."""
        full_env = environment(env)
        if display != "inherit":
            full_env.pop("DISPLAY", None)
            if display is not None:
                full_env["DISPLAY"] = display
        p = subprocess.Popen(command(program, args), env=full_env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = p.communicate(timeout=timeout or self.timeout)
            status = p.returncode
        except subprocess.TimeoutExpired:
            # TERM first: run-wine.sh passes it on to the program under wine,
            # which a KILL of the wrapper would leave running.
            p.terminate()
            try:
                out, err = p.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                out, err = p.communicate()
            status = "timeout"
        if program.endswith(".exe") and not raw:
            out, err = from_text_mode(out), from_text_mode(err)
        return Result(status, out, err)
