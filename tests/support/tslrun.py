"""Runs a program of either build the way the tests need it.

A program ending in .exe runs under wine through run-wine.sh (its own prefix,
no debug chatter, no crash dialog); everything else runs directly. Texts come
back decoded, with the Windows C runtime's CRLF line ends turned back into
LF, so that both builds are held to the same expected text.
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_WINE = os.path.join(HERE, "run-wine.sh")

# Variables of the framework that would change a program's behaviour when
# inherited from the person running the tests.
TESSEL_VARIABLES = ("TESSEL_THEME", "TESSEL_RENDER_MODE", "TESSEL_ROUNDED", "TESSEL_NO_CACHE")

# A display name no server answers to.
NO_SUCH_DISPLAY = ":31987"


def from_text_mode(data):
    """The Windows C runtime writes every line end as CRLF. Only a stream
    that does so consistently is turned back into LF: a bare LF or a stray
    CR stays in place and shows up as a difference."""
    if data.count(b"\n") == data.count(b"\r\n") and data.count(b"\r") == data.count(b"\r\n"):
        return data.replace(b"\r\n", b"\n")
    return data


class Result:
    def __init__(self, status, stdout, stderr, raw_stdout, raw_stderr):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.raw_stdout = raw_stdout
        self.raw_stderr = raw_stderr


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

    def command(self, program, args):
        if program.endswith(".exe"):
            return [RUN_WINE, program] + list(args)
        return [program] + list(args)

    def run(self, program, args, env=None, display="inherit"):
        full_env = {k: v for k, v in os.environ.items() if k not in TESSEL_VARIABLES}
        full_env.update(env or {})
        if display != "inherit":
            full_env.pop("DISPLAY", None)
            if display is not None:
                full_env["DISPLAY"] = display
        p = subprocess.Popen(self.command(program, args), env=full_env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = p.communicate(timeout=self.timeout)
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
        raw_out, raw_err = out, err
        if program.endswith(".exe"):
            out, err = from_text_mode(out), from_text_mode(err)
        return Result(status, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"), raw_out, raw_err)
