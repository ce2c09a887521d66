#!/usr/bin/env python3
"""heapscout-report run as a real executable (under wine for the .exe): the
report of a fixture tree, N and its errors, --time, and a directory named
outside ASCII on the command line."""
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()


def run(*args):
    r = runner.run(exe, args)
    return r.status, r.out, r.err


def run_redirected(redirect, *args):
    """Runs with standard output redirected by the shell (">/dev/full",
    ">&-"); returns the status and standard error. Under wine the program's
    streams are given to wine itself, not through run-wine.sh, which would
    put a file of its own in their place."""
    errors = tempfile.TemporaryFile()
    if exe.endswith(".exe"):
        env = dict(os.environ, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d")
        env.setdefault("WINEPREFIX", os.path.join(os.environ.get("TSL_BUILD_DIR", os.path.dirname(exe)), "wineprefix"))
        cmd = ["wine", exe, *args]
    else:
        env, cmd = None, [exe, *args]
    rc = subprocess.run(["sh", "-c", '"$@" ' + redirect, "sh", *cmd], stdin=subprocess.DEVNULL, stderr=errors,
                        env=env, timeout=120).returncode
    errors.seek(0)
    return rc, errors.read().replace(b"\r\n", b"\n")


DAY = 86400
# Every age lies well inside its unit, so that a slow run (under wine on a
# loaded machine the script takes most of a minute) still sees the same one.
TREE = [  # path, size, age in seconds
    ("big.bin", 5000, 3 * DAY),
    (".hidden", 4000, 5 * 3600 + 1800),
    ("sub/mid.txt", 3000, 2 * 3600),
    ("sub/deep/\u00fcber.log", 2048, 400 * DAY),
    ("sub/deep/tiny", 1, 40 * DAY),
]
EXPECTED_3 = """SCAN {root} N=3
4.9 KiB    3d     bin        {root}/big.bin
3.9 KiB    5h     hidden     {root}/.hidden
2.9 KiB    2h     txt        {root}/sub/mid.txt
top 3 of 5 files; tree total 13.7 KiB
"""
EXPECTED_10_TAIL = """2.0 KiB    1y     log        {root}/sub/deep/\u00fcber.log
1.0 B      1mo    (none)     {root}/sub/deep/tiny
top 5 of 5 files; tree total 13.7 KiB
"""

base = tslrun.TempDir("heapscout-report-").path
try:
    root = os.path.join(base, "tree")
    tslrun.make_tree(root, TREE)

    rc, out, err = run(root, "3")
    check("N=3", rc == 0 and out == EXPECTED_3.format(root=root).encode() and err == b"", (rc, out, err))

    rc, out, err = run(root)
    check("default N", rc == 0 and out.startswith(f"SCAN {root} N=10\n".encode())
          and out.endswith(EXPECTED_10_TAIL.format(root=root).encode()), (rc, out))

    rc, out, err = run("--time", root, "1")
    check("--time stdout", rc == 0 and out == (
        f"SCAN {root} N=1\n4.9 KiB    3d     bin        {root}/big.bin\n"
        "top 1 of 5 files; tree total 13.7 KiB\n").encode(), (rc, out))
    check("--time stderr", re.fullmatch(rb"scan time: \d+\.\d ms\n", err) is not None, err)

    # A root that cannot be read is an error, not an empty tree.
    for name, path, reason in [("missing DIR", os.path.join(root, "missing"), "No such file or directory"),
                               ("a file as DIR", os.path.join(root, "big.bin"), "Not a directory")]:
        rc, out, err = run(path)
        check(name, rc == 2 and out == b"" and err == f"heapscout-report: cannot read {path}: {reason}\n".encode(),
              (rc, out, err))

    # A report that cannot be written: a full device, a closed standard output.
    for name, redirect in [("stdout /dev/full", ">/dev/full"), ("stdout closed", ">&-")]:
        rc, err = run_redirected(redirect, root)
        check(name, rc == 1 and err.startswith(b"heapscout-report: cannot write the report: "), (rc, err))

    # A directory named outside ASCII must reach the scan intact.
    odd = os.path.join(base, "\u65e5\u672c \u00e9")
    shutil.copytree(root, odd)
    rc, out, err = run(odd, "3")
    check("non-ASCII DIR", rc == 0 and out == EXPECTED_3.format(root=odd).encode(), (rc, out))

    # --version answers like --help, wherever it stands, with the version of project(VERSION).
    with open(os.path.join(os.environ["TSL_SOURCE_DIR"], "CMakeLists.txt")) as f:
        version = re.search(r"project\(heapscout VERSION (\S+)", f.read()).group(1)
    for args in [["--version"], ["--version", root, "3"], ["--time", "--version"], [root, "--version"]]:
        rc, out, err = run(*args)
        check(f"version {args}", rc == 0 and out == f"heapscout-report {version}\n".encode() and err == b"",
              (rc, out, err))
    rc, out, err = run("--help")
    check("--help names --version", rc == 0 and b"--version" in out, out)

    usage = b"usage: heapscout-report [--time] [--threads T] [--sequential] DIR [N]\n"
    for args in [[], [root, "0"], [root, "-1"], [root, "abc"], [root, "1.5"], [root, "99999999999"],
                 [root, ""], [root, "3", "extra"], ["--bogus", root]]:
        rc, out, err = run(*args)
        check(f"usage error {args}", rc == 2 and out == b"" and err.startswith(b"heapscout-report: ")
              and usage in err, (rc, out, err))
    # What each refusal says: an option is unknown wherever it stands; after
    # "--" a word that begins with "-" is DIR or N.
    dash_dir = os.path.join(base, "-x")
    shutil.copytree(root, dash_dir)
    for args, message in [([root, "--bogus"], "unknown option '--bogus'"),
                          (["--bogus", root], "unknown option '--bogus'"),
                          ([root, "3", "-q"], "unknown option '-q'"),
                          ([root, "-1"], "N must be a whole number from 1 to 2147483647, not '-1'"),
                          ([root, "2147483648"], "N must be a whole number from 1 to 2147483647, not '2147483648'"),
                          (["--", root, "--bogus"], "N must be a whole number from 1 to 2147483647, not '--bogus'")]:
        rc, out, err = run(*args)
        check(f"message {args}", rc == 2 and err.startswith(b"heapscout-report: " + message.encode() + b"\n"),
              (rc, err))
    rc, out, err = run("--", dash_dir, "3")
    check("-- then a DIR that begins with -", rc == 0 and out == EXPECTED_3.format(root=dash_dir).encode(),
          (rc, out, err))
finally:
    tslrun.remove_tree(base)

def huge_sparse_tree(root):
    """Two sparse files of 5e18 bytes each under root, on a tmpfs of our own
    when mounting works (as root), else wherever the file system takes them.
    Returns whether the tree could be made."""
    if os.geteuid() == 0 and shutil.which("mount"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "heapscout-test", root],
                       stdin=subprocess.DEVNULL, capture_output=True)
    try:
        for name in ("a.img", "b.img"):
            with open(os.path.join(root, name), "wb") as f:
                f.truncate(5 * 10**18)
        return True
    except OSError:
        return False


# Totals beyond the signed 64-bit range: 1e19 bytes is 9094947.0 TiB.
big = tslrun.TempDir("heapscout-report-huge-").path
try:
    if huge_sparse_tree(big):
        rc, out, err = run(big)
        check("1e19 bytes", rc == 0 and out.endswith(b"top 2 of 2 files; tree total 9094947.0 TiB\n"), (rc, out, err))
        rc, out, err = run("--dirs", "--json", big)
        doc = json.loads(out) if rc == 0 else {}
        check("1e19 bytes, the root directory as the total", rc == 0 and doc["total_bytes"] == 10**19
              and doc["dirs"][0]["size"] == doc["total_bytes"], (rc, out, err))
        rc, out, err = run("--dirs", big)
        check("1e19 bytes, the root row's text", rc == 0 and out.split(b"\n")[1].startswith(b"9094947.0 TiB "),
              (rc, out, err))
    else:
        check.skip("no file system here holds two sparse files of 5e18 bytes")
finally:
    if os.path.ismount(big):
        subprocess.run(["umount", big], stdin=subprocess.DEVNULL, capture_output=True)
    tslrun.remove_tree(big)


def run_on_terminal(*args):
    """Runs natively with standard output on a pseudo-terminal; returns the
    status and what the terminal got, its line ends back as they were sent."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([exe, *args], stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    got = b""
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO: the program has closed the terminal
            break
        if not data:
            break
        got += data
    os.close(master)
    return proc.wait(timeout=120), got.replace(b"\r\n", b"\n")


# Names holding control characters: exact bytes into a pipe, "?" for each
# control character on a terminal and the window's marks for the
# bidirectional ones, in the file report and the directory one.
if exe.endswith(".exe"):
    check.not_in_this_build("names with control characters and a pseudo-terminal are tested natively")
else:
    odd = tslrun.TempDir("heapscout-report-names-").path
    try:
        NAMES = [  # on disk, as a terminal shows it
            (b"two\nlines.txt", b"two?lines.txt"),
            (b"red\x1b[31m.log", b"red?[31m.log"),
            (b"tab\there\x7f", b"tab?here?"),
            (b"c1\xc2\x9b31m", b"c1?31m"),
            (b"caf\xc3\xa9 ok", b"caf\xc3\xa9 ok"),
            (b"invoice\xe2\x80\xaegnp.exe", b"invoice<RLO>gnp.exe"),  # shown reordered otherwise
            (b"rlm\xe2\x80\x8f\xd8\x9cx", b"rlm<RLM><ALM>x"),
        ]
        os.mkdir(os.path.join(odd.encode(), b"d\x1bir"))
        for i, (name, _) in enumerate(NAMES):
            with open(os.path.join(odd.encode(), b"d\x1bir", name), "wb") as f:
                f.write(b"x" * (100 * (len(NAMES) - i)))
        rc, piped, _ = run(odd)
        rc_tty, shown = run_on_terminal(odd)
        for name, as_shown in NAMES:
            check(f"piped {name!r} exact", rc == 0 and b"/d\x1bir/" + name + b"\n" in piped, piped)
            check(f"terminal {name!r} as {as_shown!r}", rc_tty == 0 and b"/d?ir/" + as_shown + b"\n" in shown, shown)
        check("terminal: no control byte but the line ends", not re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", shown), shown)
        check("terminal: no bidirectional control", not re.search(rb"\xe2\x80[\x8e\x8f\xaa-\xae]|\xe2\x81[\xa6-\xa9]|\xd8\x9c",
                                                                shown), shown)
        check("terminal: one line per file", shown.count(b"\n") == len(NAMES) + 2, shown)
        rc_tty, shown = run_on_terminal("--dirs", odd)
        check("terminal --dirs", rc_tty == 0 and re.search(rb" files +[^\n]*/d\?ir\n", shown) is not None
              and b"\x1b" not in shown, shown)
        rc, piped, _ = run("--dirs", odd)
        check("piped --dirs exact", rc == 0 and b"/d\x1bir\n" in piped, piped)
    finally:
        tslrun.remove_tree(odd)

sys.exit(check.finish())
