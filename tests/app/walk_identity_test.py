#!/usr/bin/env python3
"""What the walk tells of each file beyond its name, through heapscout-report
as a real executable (under wine for the .exe): a file of several hard
links counted once, under one of its names; the space on disk of sparse and
dense files as the system's own status gives it (st_blocks, which the native
build reports); and names that Windows cannot hold, counted all the same.
Both walks, the parallel one and --sequential, must agree."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
windows = exe.endswith(".exe")
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()


def report(*args):
    """The --json report of both walks; None (a failure noted) when one fails."""
    reports = []
    for walk in ([], ["--sequential"]):
        r = runner.run(exe, walk + ["--json"] + list(args))
        if r.status != 0:
            check(f"run {walk + list(args)}", False, r)
            return None
        reports.append(json.loads(r.out))
    check.equal(f"{args[0]}: parallel and plain walk agree", reports[1], reports[0])
    return reports[0]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def hard_links(base):
    root = os.path.join(base, "links")
    # name -> the names it has besides: one link beside it, three across
    # folders, none.
    groups = {
        "one.bin": (300000, ["one-again.bin"]),
        "a/three.bin": (500000, ["b/three-b.bin", "c/d/three-d.bin", "three-top.bin"]),
        "alone.bin": (7000, []),
        "c/alone-too.bin": (9000, []),
    }
    names = {}
    for first, (size, others) in groups.items():
        write(os.path.join(root, first), os.urandom(size))
        names[first] = {first}
        for other in others:
            os.makedirs(os.path.dirname(os.path.join(root, other)) or root, exist_ok=True)
            os.link(os.path.join(root, first), os.path.join(root, other))
            names[first].add(other)
    got = report(root, "100")
    if got is None:
        return
    check.equal("hard links: each file counted once", got["total_files"], len(groups))
    check.equal("hard links: the total of distinct files", got["total_bytes"], sum(s for s, _ in groups.values()))
    listed = [os.path.relpath(f["path"], root).replace("\\", "/") for f in got["files"]]
    for first, group in names.items():
        found = [name for name in listed if name in group]
        check(f"hard links: {first} listed under one of its names", len(found) == 1, (found, listed))


def space_on_disk(base):
    root = os.path.join(base, "space")
    os.makedirs(root)
    sparse = os.path.join(root, "sparse.bin")
    with open(sparse, "wb") as f:
        f.truncate(64 << 20)
        f.seek(20 << 20)
        f.write(os.urandom(16384))
    write(os.path.join(root, "dense.bin"), os.urandom(300000))
    write(os.path.join(root, "sub", "small.bin"), b"s" * 10)
    write(os.path.join(root, "empty.bin"), b"")
    want = {}
    for name in ("sparse.bin", "dense.bin", "sub/small.bin", "empty.bin"):
        want[name] = os.stat(os.path.join(root, name)).st_blocks * 512
    check("space: the sparse file takes less than its length", want["sparse.bin"] < (64 << 20), want)
    for args in ((), ("--on-disk",)):
        got = report(root, "100", *args)
        if got is None:
            continue
        on_disk = {os.path.relpath(f["path"], root).replace("\\", "/"): f["on_disk"] for f in got["files"]}
        check.equal(f"space {args}: each file's space as its status tells it", on_disk, want)
        check.equal(f"space {args}: the total", got["total_on_disk"], sum(want.values()))
        check.equal(f"space {args}: nothing unreadable", got["unreadable"], 0)


def odd_names(base):
    # Windows cannot hold these; wine lists them under names of its own.
    root = os.path.join(base, "odd")
    names = ["a\\b", "c<d", "e>f", "g|h", "i?j", 'k"l', "m*n", "o\np", "q:r", "plain"]
    for i, name in enumerate(names):
        write(os.path.join(root, name), b"x" * (1000 + i))
    # A folder of such a name: natively walked like any other. Under wine it
    # is listed, but no call can open a name that holds a backslash, so what
    # lies below it cannot be counted; it must be said, not passed over as
    # though it had vanished.
    write(os.path.join(root, "dir\\x", "inside.bin"), b"y" * 500)
    got = report(root, "100", "--on-disk")
    if got is None:
        return
    below = 0 if windows else 1
    check.equal("odd names: every file counted", got["total_files"], len(names) + below)
    check.equal("odd names: their lengths", got["total_bytes"], sum(1000 + i for i in range(len(names))) + 500 * below)
    check.equal("odd names: their space", got["total_on_disk"],
                sum(os.stat(os.path.join(root, n)).st_blocks * 512 for n in names) +
                below * os.stat(os.path.join(root, "dir\\x", "inside.bin")).st_blocks * 512)
    check.equal("odd names: unreadable", got["unreadable"], 1 - below)
    for walk in ([], ["--sequential"]):
        r = runner.run(exe, walk + [root, "3"])
        said = b"1 entry could not be read, the first: " + os.fsencode(root) + b"/dir\\x: Invalid argument"
        check(f"odd names {walk}: the folder that cannot be opened is named, with the reason",
              (said in r.err) if windows else r.err == b"", r.err[-300:])


with tslrun.TempDir("walk-identity-") as base:
    hard_links(str(base))
    space_on_disk(str(base))
    odd_names(str(base))
check.finish()
