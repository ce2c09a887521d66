#!/usr/bin/env python3
"""A chain of nested directories deeper than any path the system's calls
take whole (under wine, far past the 4,096 bytes of a Linux path), walked
by the real executable: every file is counted, the deepest under its full
path, with nothing on standard error.

Usage: deep_chain_test.py PROGRAM DEPTH [--sequential]

Every level holds one file, made before the level's subdirectory, so that
on the test's memory file system the listing gives the subdirectory first:
coming back up, the walk still has that file to count, in a level whose
directory it may have given back on the way down."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
depth = int(sys.argv[2])
extra = sys.argv[3:]
check = tslrun.Checks()
runner = tslrun.Runner(timeout=600)

with tslrun.TempDir("heapscout-chain-") as temp:
    root = temp.join("chain")
    size = 50
    tslrun.make_chain(root, depth, (size,))
    try:
        started = time.time()
        r = runner.run(exe, extra + [root, "3"])
        took = time.time() - started
        lines = r.out.split(b"\n")
        files = depth + 1
        # The three largest are the deepest three, a byte apart; each path
        # is shown by its depth, so that a failure prints a few numbers.
        def depth_of(path):
            prefix = root.encode()
            body = path[len(prefix):] if path.startswith(prefix) else b"?"
            levels = body.count(b"/d")
            return (levels, body == b"/d" * levels + b"/a0.bin")
        check("status", r.status == 0, (r.status, r.err[-500:]))
        check("nothing on standard error", r.err == b"", r.err[-500:])
        check.equal("scan line", lines[0], b"SCAN %s N=3" % root.encode())
        # Each file line ends in the file's path, after its size, age and type.
        check.equal("the deepest files, by their depth", [depth_of(line.rsplit(b" ", 1)[-1]) for line in lines[1:4]],
                    [(level, True) for level in (depth, depth - 1, depth - 2)])
        check("every file", len(lines) == 6 and lines[4].startswith(b"top 3 of %d files; tree total " % files) and
              lines[5] == b"", lines[4:])
        print(f"chain of {depth} ({' '.join(extra) or 'default walk'}): {took:.1f} s")
    finally:
        tslrun.remove_chain(root, depth, 1)

sys.exit(check.finish())
