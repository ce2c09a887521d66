#!/usr/bin/env python3
"""Bind mounts inside the scanned tree, through heapscout-report as a real
executable, both walks: the root reached again through a mount is a cycle,
cut there as find and du cut it, while a directory mounted twice is counted
twice, as du counts it. Each case is checked against du's own list of the
tree's files. Mounting needs root: elsewhere the test is skipped."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

DAY = 86400
exe = sys.argv[1]
check = tslrun.Checks()
runner = tslrun.Runner(timeout=60)

# The fixture: the scan's root is t1/t2/own.
FILES = [("t1/top.bin", 70), ("t1/t2/side.bin", 500), ("t1/t2/own/f1m", 1 << 20), ("t1/t2/own/sub/x", 1000),
         ("t1/t2/own/a/y", 30)]
ROOT = "t1/t2/own"

# (what is mounted, where inside the root, the files the scan counts below the root)
CASES = [
    ("the root's parent", "t1/t2", "up",
     ["f1m", "sub/x", "a/y", "up/side.bin"]),
    ("an ancestor two levels up", "t1", "a/up",
     ["f1m", "sub/x", "a/y", "a/up/top.bin", "a/up/t2/side.bin"]),
    ("the root itself", "t1/t2/own", "a/self",
     ["f1m", "sub/x", "a/y"]),
    ("a sibling, counted twice", "t1/t2/own/sub", "a/again",
     ["f1m", "sub/x", "a/y", "a/again/x"]),
]


def du_files(root):
    """The files du counts below root, as paths relative to it."""
    out = subprocess.run(["du", "-ab", root], stdin=subprocess.DEVNULL, capture_output=True).stdout
    files = []
    for line in out.splitlines():
        path = line.split(b"\t", 1)[1].decode()
        if os.path.isfile(path):
            files.append(os.path.relpath(path, root))
    return sorted(files)


def reported_files(out, root):
    """The files of a report of every file, relative to root."""
    lines = out.split(b"\n")[:-1]
    prefix = (root + "/").encode()
    return sorted(line[line.index(prefix) + len(prefix):].decode() for line in lines[1:-1] if prefix in line)


if exe.endswith(".exe"):
    check.not_in_this_build("bind mounts: Windows reaches another place only through reparse points, links to it")
    sys.exit(check.finish())
if os.geteuid() != 0:
    check.skip("bind mounts need root")
    sys.exit(check.finish())

with tslrun.TempDir("heapscout-mounts-") as base:
    sizes = dict(FILES)
    for path, size in FILES:
        tslrun.make_tree(base.join(os.path.dirname(path)), [(os.path.basename(path), size, DAY)])
    root = base.join(ROOT)
    for label, source, target, expected in CASES:
        mount_point = os.path.join(root, target)
        os.makedirs(mount_point)
        mounted = subprocess.run(["mount", "--bind", base.join(source), mount_point], stdin=subprocess.DEVNULL,
                                 capture_output=True)
        if mounted.returncode != 0:
            check.skip(f"{label}: mount --bind refused ({mounted.stderr.decode().strip()})")
            os.rmdir(mount_point)
            continue
        try:
            check.equal(f"{label}: du counts what the case expects", du_files(root), sorted(expected))
            # Each file's size, by where it lies in the fixture.
            total = sum(sizes[os.path.join(source, p[len(target) + 1:]) if p.startswith(target + "/")
                              else os.path.join(ROOT, p)] for p in expected)
            for walk in ([], ["--sequential"]):
                name = f"{label}, {'plain' if walk else 'parallel'} walk"
                r = runner.run(exe, walk + [root, "20"])
                check(f"{name}: exit", r.status == 0, (r.status, r.err[-300:]))
                check.equal(f"{name}: the files du counts", reported_files(r.out, root), sorted(expected))
                status = r.out.split(b"\n")[-2] if r.out.endswith(b"\n") else b""
                check(f"{name}: count", status.startswith(f"top {len(expected)} of {len(expected)} files".encode()),
                      status)
                j = runner.run(exe, walk + ["--json", root, "20"])
                check(f"{name}: total bytes", f'"total_bytes": {total},'.encode() in j.out, (total, j.out[-200:]))
        finally:
            subprocess.run(["umount", mount_point], stdin=subprocess.DEVNULL)
            os.rmdir(mount_point)

sys.exit(check.finish())
