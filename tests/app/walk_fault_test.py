#!/usr/bin/env python3
"""The walk on trees that used to break it, through heapscout-report as a
real executable (under wine for the .exe): links back up the tree, a path
longer than the system's path limit, a tree changing while it is scanned,
and odd names. Trees are made here on the Linux side; wine sees them
through drive Z:.

Extra arguments for every run (for instance --sequential, to see the plain
walk fail) can be given in SCAN_FAULT_ARGS."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

DAY = 86400
STATUS = re.compile(rb"top (\d+) of (\d+) files; tree total -?\d+\.\d (B|KiB|MiB|GiB|TiB)")


def mutate(root, seconds):
    """Deletes, creates and replaces files and directories under root."""
    rng = random.Random(7)
    end = time.time() + seconds
    while time.time() < end:
        d = os.path.join(root, f"m{rng.randrange(20)}")
        action = rng.randrange(4)
        try:
            if action == 0:
                shutil.rmtree(d, ignore_errors=True)
            elif action == 1:
                os.makedirs(d, exist_ok=True)
                for i in range(50):
                    with open(os.path.join(d, f"n{i}"), "wb") as f:
                        f.truncate(rng.randrange(1000))
            elif action == 2 and os.path.isdir(d):
                for name in os.listdir(d)[:25]:
                    try:
                        os.unlink(os.path.join(d, name))
                    except OSError:
                        pass
            else:
                # A directory replaced by a file of the same name.
                shutil.rmtree(d, ignore_errors=True)
                with open(d, "wb") as f:
                    f.truncate(10)
                os.unlink(d)
                os.makedirs(os.path.join(d, "again"), exist_ok=True)
        except OSError:
            pass


if len(sys.argv) > 1 and sys.argv[1] == "--mutate":
    mutate(sys.argv[2], float(sys.argv[3]))
    sys.exit(0)

exe = sys.argv[1]
windows = exe.endswith(".exe")
extra = os.environ.get("SCAN_FAULT_ARGS", "").split()
runner = tslrun.Runner(timeout=60)
check = tslrun.Checks()


def run(*args, timeout=None):
    r = runner.run(exe, extra + list(args), timeout=timeout)
    return r.status, r.out, r.err


def lines_of(out):
    return out.split(b"\n")[:-1] if out.endswith(b"\n") else None


base = tempfile.mkdtemp(prefix="heapscout-faults-")
try:
    # 1. Links back up the tree: to the root of the scan, and two links from
    # one directory back to its parent. A link to a directory elsewhere is
    # still walked.
    root = os.path.join(base, "cycles")
    tslrun.make_tree(root, [("a/f1.bin", 1000, DAY), ("b/f2.bin", 2000, DAY)])
    os.symlink("..", f"{root}/a/up1")
    os.symlink("..", f"{root}/a/up2")
    os.symlink(root, f"{root}/a/to_root")
    os.symlink(".", f"{root}/self")
    os.makedirs(f"{root}/c")
    os.symlink("../b", f"{root}/c/elsewhere")
    started = time.time()
    rc, out, err = run(root, timeout=60)
    lines = lines_of(out) or []
    check("cycles: exit", rc == 0, (rc, err))
    check("cycles: prompt", time.time() - started < 30, time.time() - started)
    check("cycles: report", lines[:1] == [f"SCAN {root} N=10".encode()] and
          sorted(lines[1:-1]) == sorted([
              f"2.0 KiB    1d     bin        {root}/b/f2.bin".encode(),
              f"2.0 KiB    1d     bin        {root}/c/elsewhere/f2.bin".encode(),
              f"1000.0 B   1d     bin        {root}/a/f1.bin".encode()]) and
          lines[-1:] == [b"top 3 of 3 files; tree total 4.9 KiB"], out)

    # 2. A file whose full path is longer than Linux's 4096-byte limit, or on
    # Windows longer than 260 units (wine itself cannot reach Linux paths
    # beyond 4096 bytes, so there it stays below): made relative to open
    # directories.
    root = os.path.join(base, "long")
    os.makedirs(root)
    names = [f"{i:02d}" + "x" * 248 for i in range(13 if windows else 18)]
    fd = os.open(root, os.O_RDONLY)
    for name in names:
        os.mkdir(name, dir_fd=fd)
        nfd = os.open(name, os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = nfd
    big = os.open("deep.bin", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
    os.truncate(big, 123456)
    os.close(big)
    os.close(fd)
    tslrun.make_tree(root, [("top.bin", 10, 0)])
    deep_path = root + "/" + "/".join(names) + "/deep.bin"
    check("long path: long enough", len(deep_path) > (260 if windows else 4096))
    rc, out, err = run(root, "2")
    lines = lines_of(out) or []
    check("long path", rc == 0 and len(lines) == 4 and
          re.fullmatch(rb"120\.6 KiB  \d+s +bin +" + re.escape(deep_path.encode()), lines[1]) is not None and
          lines[3] == b"top 2 of 2 files; tree total 120.6 KiB", (rc, lines[1:] if lines else out))

    # 3. Names: control characters, invalid UTF-8, 255 bytes, and 200,000
    # entries in one directory.
    root = os.path.join(base, "names")
    odd = [b"ctl\x01\x1b[31m\t\x7f.log", b"new\nline", b"bad\xff\xfe.\xc0\xaf", b"n" * 255,
           "\u20ac".encode() * 85]
    tslrun.make_tree(os.fsencode(root), [(name, 9000 - i, DAY) for i, name in enumerate(odd)])
    crowd = os.path.join(root, "crowd")
    os.makedirs(crowd)
    cfd = os.open(crowd, os.O_RDONLY)
    for i in range(200000):
        os.close(os.open(f"e{i}", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=cfd))
    os.close(cfd)
    tslrun.make_tree(crowd, [("e77777", 5000, DAY)])
    rc, out, err = run(root, "6", timeout=240)
    lines = lines_of(out) or []
    check("names: exit and totals", rc == 0 and lines[-1:] == [b"top 6 of 200005 files; tree total 48.8 KiB"],
          (rc, lines[-1:], err))
    # One name holds a newline, so its report line is two lines.
    check("names: sizes", re.findall(rb"^\d+\.\d KiB", out, re.M) ==
          [b"8.8 KiB"] * 5 + [b"4.9 KiB"], out[:300])
    if not windows:
        # Bytes pass through untouched. (Under wine the names that Windows
        # cannot hold come back mapped, so only the counts are compared.)
        expected = [os.fsencode(root) + b"/" + name for name in odd] + [os.fsencode(crowd) + b"/e77777"]
        check("names: paths", all(path + b"\n" in out for path in expected), out[:500])

    # 4. A tree that changes while it is scanned, again and again. The
    # untouched half holds the largest files, so the ranking is known even
    # though the totals are not.
    root = os.path.join(base, "changing")
    steady = [(f"s{d}/f{i}", 10000 + d * 100 + i, DAY) for d in range(30) for i in range(100)]
    changing = [(f"m{d}/n{i}", 500, DAY) for d in range(20) for i in range(50)]
    tslrun.make_tree(root, steady + changing)
    top = [f"{root}/{path}".encode() for path, _, _ in sorted(steady, key=lambda f: f[1], reverse=True)[:20]]
    runs = 4 if windows else 12
    mutator = subprocess.Popen([sys.executable, __file__, "--mutate", root, "3600"])
    try:
        for attempt in range(runs):
            rc, out, err = run(root, "20")
            lines = lines_of(out) or []
            status = STATUS.fullmatch(lines[-1]) if lines else None
            ok = check(f"changing #{attempt}: report", rc == 0 and lines[:1] == [f"SCAN {root} N=20".encode()]
                       and status is not None and len(lines) == 22, (rc, out[-300:], err))
            if ok:
                check(f"changing #{attempt}: ranking", [l.split(b" ")[-1] for l in lines[1:-1]] == top, lines[1:4])
                check(f"changing #{attempt}: totals", int(status.group(2)) >= 3000, lines[-1])
    finally:
        mutator.kill()
        mutator.wait()
finally:
    shutil.rmtree(base, ignore_errors=True)

sys.exit(check.finish())
