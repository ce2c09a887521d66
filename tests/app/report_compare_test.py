#!/usr/bin/env python3
"""heapscout-report --compare: the changes since a saved scan, against a new
scan of the tree and against a second saved scan (ours or ncdu's), as text,
JSON and CSV, for files and with --dirs for folders; the total and both times
on the last line. A broken saved scan on either side is an error naming the
file and the place, status 2, with nothing printed (under wine for the .exe)."""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()
MiB = 1024 * 1024


def run(*args):
    return runner.run(exe, [a if isinstance(a, str) else os.fsdecode(a) for a in args], raw=True)


def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"z" * size)


def stamp(path):
    with open(path, "rb") as f:
        header = json.loads(f.read().decode("utf-8", "surrogateescape"))[2]
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(header["timestamp"]))


def lines(out):
    return out.replace(b"\r\n", b"\n").decode("utf-8", "surrogateescape").split("\n")


base = tslrun.TempDir("heapscout-compare-").path
try:
    root = os.path.join(base, "tree")
    write(os.path.join(root, "a", "grows.bin"), 1 * MiB)
    write(os.path.join(root, "b", "gone.bin"), 2 * MiB)
    write(os.path.join(root, "old", "inside.bin"), 3 * MiB // 2)
    write(os.path.join(root, "same.bin"), 5000)
    write(os.path.join(root, "shrinks.bin"), 3 * MiB)
    old = os.path.join(base, "old.json")
    r = run("--export", old, root)
    check("the old scan saved", r.status == 0, r)
    # A second later, so that the two times differ.
    time.sleep(1.1)
    write(os.path.join(root, "a", "grows.bin"), 7 * MiB)
    os.remove(os.path.join(root, "b", "gone.bin"))
    shutil.rmtree(os.path.join(root, "old"))
    write(os.path.join(root, "a", "new.bin"), 4 * MiB)
    write(os.path.join(root, "fresh", "deep", "made.bin"), MiB // 2)
    write(os.path.join(root, "shrinks.bin"), 1 * MiB)

    files = [
        f"+6.0 MiB  1.0 MiB -> 7.0 MiB  {root}/a/grows.bin",
        f"+4.0 MiB  0.0 B -> 4.0 MiB  {root}/a/new.bin",
        f"-2.0 MiB  2.0 MiB -> 0.0 B  {root}/b/gone.bin",
        f"-2.0 MiB  3.0 MiB -> 1.0 MiB  {root}/shrinks.bin",
        f"-1.5 MiB  1.5 MiB -> 0.0 B  {root}/old/inside.bin",
        f"+512.0 KiB  0.0 B -> 512.0 KiB  {root}/fresh/deep/made.bin",
    ]
    folders = [
        f"+10.0 MiB  1.0 MiB -> 11.0 MiB  {root}/a",
        f"+5.0 MiB  7.5 MiB -> 12.5 MiB  {root}",
        f"-2.0 MiB  2.0 MiB -> 0.0 B  {root}/b",
        f"-1.5 MiB  1.5 MiB -> 0.0 B  {root}/old",
        f"+512.0 KiB  0.0 B -> 512.0 KiB  {root}/fresh",
        f"+512.0 KiB  0.0 B -> 512.0 KiB  {root}/fresh/deep",
    ]
    old_time = stamp(old)
    total = "total +5.0 MiB; " + old_time + " -> "

    # Against a scan of the tree, named or by default OLD's root.
    for args in ([root, "10"], []):
        name = "against a scan" + (" of DIR" if args else " of OLD's root")
        before = time.time()
        r = run("--compare", old, *args)
        got = lines(r.out)
        check(f"{name}: status 0, nothing on standard error", r.status == 0 and r.err == b"", r)
        check.equal(f"{name}: the changes, largest first", got[:-2], files)
        check(f"{name}: the total and the times", got[-2].startswith(total) and got[-1] == "", got[-2:])
        if got[-2].startswith(total):
            now = time.strptime(got[-2][len(total):], "%Y-%m-%dT%H:%M:%SZ")
            check(f"{name}: the new scan's time is now", abs(time.mktime(now) - time.mktime(time.gmtime(before))) < 60,
                  got[-2])
    r = run("--compare", old, root, "2")
    check.equal("N=2: the two largest changes", lines(r.out)[:-2], files[:2])
    r = run("--compare", old, "--dirs", root, "6")
    check.equal("--dirs: the folders' changes", lines(r.out)[:-2], folders)

    # Against a second saved scan: ours, and what ncdu -o writes.
    new = os.path.join(base, "new.json")
    check("the new scan saved", run("--export", new, root).status == 0)
    seconds = [("ours", new)]
    if shutil.which("ncdu") is None:
        check.skip("ncdu's export as the newer scan: ncdu is not installed")
    else:
        by_ncdu = os.path.join(base, "ncdu.json")
        subprocess.run(["ncdu", "-e", "-o", by_ncdu, root], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        seconds.append(("ncdu's", by_ncdu))
    for name, second in seconds:
        for dirs, want in (([], files), (["--dirs"], folders)):
            label = f"against {name} saved scan{' --dirs' if dirs else ''}"
            r = run("--compare", old, "--import", second, *dirs, "10")
            got = lines(r.out)
            check(f"{label}: status 0", r.status == 0 and r.err == b"", r)
            check.equal(f"{label}: the changes", got[:-2], want)
            check.equal(f"{label}: the total and both saved times", got[-2], total + stamp(second))
    r = run("--compare", old, "--import", new, "--json", "10")
    data = json.loads(r.out)
    check.equal("--json: the changes", [(c["kind"], c["change"], c["before"], c["after"], c["path"])
                                         for c in data["changes"]][:2],
                [("file", 6 * MiB, MiB, 7 * MiB, f"{root}/a/grows.bin"),
                 ("file", 4 * MiB, 0, 4 * MiB, f"{root}/a/new.bin")])
    check.equal("--json: the totals and times",
                (data["total_change"], data["before_time"], data["after_time"]),
                (5 * MiB, old_time, stamp(new)))
    r = run("--compare", old, "--import", new, "--csv", "--dirs", "1")
    check.equal("--csv --dirs: the header, the largest change and the total", r.out.split(b"\r\n"),
                [b"kind,change,before,after,path,before_time,after_time",
                 f"dir,{10 * MiB},{MiB},{11 * MiB},{root}/a,,".encode(),
                 f"total,{5 * MiB},{15 * MiB // 2 + 5000},{25 * MiB // 2 + 5000},,{old_time},{stamp(new)}".encode(),
                 b""])

    # Broken saved scans, on either side, and a folder that cannot be read.
    broken = os.path.join(base, "broken.json")
    with open(broken, "wb") as f:
        f.write(b'[1,2,{},\n[{"name":"/x"},\n{"name":"f","asize":"big"}]]')
    for name, args in (("a broken OLD", ["--compare", broken, root]),
                       ("a broken NEW", ["--compare", old, "--import", broken])):
        r = run(*args)
        check(f"{name}: status 2, nothing printed", r.status == 2 and r.out == b"", r)
        check(f"{name}: the file and the place named", b"broken.json: line 3, column" in r.err, r.err)
    r = run("--compare", old, os.path.join(base, "no-such"))
    check("a DIR that cannot be read: status 2", r.status == 2 and r.out == b"" and b"cannot read" in r.err, r)
    r = run("--compare", old, "--tree", root)
    check("--compare with --tree: a usage error", r.status == 2 and b"--compare" in r.err, r)
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
