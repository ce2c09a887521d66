#!/usr/bin/env python3
"""A directory whose listing fails part-way (a failing disk, a network file
system that drops the connection): both walks count what it gave, walk the
rest of the tree whole, and say that the directory could not be read, with
its reason; the tree of sizes marks it. Natively the failure is made by a
preloaded shim (listing_fault_shim.c); the Windows listing hands the same
failure on through tsl_fs_list_error, which no test here can provoke under
wine.

Usage: listing_fault_test.py PROGRAM SHIM"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe, shim = sys.argv[1], (sys.argv[2:] or [""])[0]
check = tslrun.Checks()
runner = tslrun.Runner(timeout=60)
STATUS = re.compile(rb"top \d+ of (\d+) files; tree total .*")

if exe.endswith(".exe") or tslrun.sanitized(exe):
    # The shim is a native library, and AddressSanitizer's runtime must come
    # first among the preloaded ones.
    check.not_in_this_build("a listing that fails part-way, made by a preloaded library")
    sys.exit(check.finish())

with tslrun.TempDir("listing-fault-") as temp:
    root = temp.join("tree")
    # Enough names for several calls of the listing (64 KiB each).
    crowd = [(f"crowd/{'n' * 40}{i:05d}.bin", 10, 86400) for i in range(5000)]
    others = [("a/big.bin", 90000, 86400), ("z/deep/last.bin", 80000, 86400), ("top.bin", 70000, 86400)]
    tslrun.make_tree(root, crowd + others)
    env = {"LD_PRELOAD": shim, "TSL_FAIL_LISTING": "crowd"}
    for walk in ([], ["--sequential"]):
        name = " ".join(walk) or "default walk"
        whole = runner.run(exe, walk + [root, "3"])
        failed = runner.run(exe, walk + [root, "3"], env=env)
        counted = STATUS.fullmatch(failed.out.split(b"\n")[-2]) if failed.out.endswith(b"\n") else None
        check.equal(f"{name}: without the failure, every file", STATUS.fullmatch(whole.out.split(b"\n")[-2]).group(1),
                    b"%d" % (len(crowd) + len(others)))
        check(f"{name}: exit status", failed.status == 0, (failed.status, failed.err[-300:]))
        check(f"{name}: what the listing gave is counted, the rest of the tree whole",
              counted is not None and len(others) < int(counted.group(1)) < len(crowd) + len(others),
              failed.out[-200:])
        # The three largest files lie outside the failing directory.
        check.equal(f"{name}: the ranking", failed.out.split(b"\n")[1:4], whole.out.split(b"\n")[1:4])
        check.equal(f"{name}: the directory is named, with the reason", failed.err,
                    b"heapscout-report: 1 entry could not be read, the first: " + root.encode() +
                    b"/crowd: Input/output error\n")
        tree = runner.run(exe, walk + ["--tree", "--json", root, "10"], env=env)
        check(f"{name}: the tree marks it", tree.status == 0 and re.search(
            rb'"name": "crowd"[^{}]*"read_error": true', tree.out) is not None, tree.out[:600])

sys.exit(check.finish())
