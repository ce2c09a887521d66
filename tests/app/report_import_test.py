#!/usr/bin/env python3
"""heapscout-report --import against the real peer: ncdu writes an export of
a fixture tree, and every form of the report made from that export must be
the one a scan of the tree itself prints (under wine for the .exe). Broken
exports end with status 2, say where they broke and print nothing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()
windows = exe.endswith(".exe")

if shutil.which("ncdu") is None:
    print("skip: ncdu is not installed (scripts/setup.sh installs it)")
    sys.exit(77)

# Relative paths as bytes, every size different, so the ranking has one order.
PORTABLE_NAMES = [
    b"plain.bin",
    b"sub/inner.txt",
    b"sub/deeper/archive.tar.gz",
    "\u00fcber \u65e5\u672c.TXT".encode(),
    b"  two  spaces.log",
    b"skipped/never.bin",
    b"README",
]
POSIX_NAMES = [
    b'say "hi".txt',
    b"new\nline.txt",
    b"back\\slash",
    b"bad \xff\xfe byte.bin",
    b"tab\tand\x01.ctl",
]
NAMES = PORTABLE_NAMES + ([] if windows else POSIX_NAMES)
BASE_TIME = 1700000000


def build_tree(root):
    for i, rel in enumerate(NAMES):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            # Written, not sparse, so that the space on disk is real too;
            # every file takes a different number of blocks.
            f.write(b"x" * (5000 * (i + 1) + i))
        mtime = BASE_TIME - 86400 * 3 * i
        os.utime(path, ns=(mtime * 10**9, mtime * 10**9))
    # A sparse file: long, but almost nothing on disk.
    sparse = os.path.join(root, b"sparse.img")
    with open(sparse, "wb") as f:
        f.truncate(50 * 1024 * 1024)
    os.utime(sparse, ns=(BASE_TIME * 10**9, BASE_TIME * 10**9))
    os.makedirs(os.path.join(root, b"empty"))


def ncdu_export(root, out, *options):
    subprocess.run(["ncdu", "-e", *options, "-o", out, root], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    with open(out, "rb") as f:
        data = f.read()
    check("ncdu wrote an export", data.startswith(b"[1,"), data[:80])
    return data


def run(*args):
    return runner.run(exe, [a if isinstance(a, str) else os.fsdecode(a) for a in args], raw=True)


base = tslrun.TempDir("heapscout-import-").path
try:
    root = os.path.join(base.encode(), b"tree")
    build_tree(root)
    export = os.path.join(base, "tree.json")
    ncdu_export(root, export)

    forms = [[], ["--dirs"], ["--json"], ["--csv"], ["--dirs", "--json"], ["--dirs", "--csv"]]
    if not windows:
        # The Windows build asks the volume for the space on disk, which wine
        # does not report as the blocks ncdu saw.
        forms += [["--on-disk"], ["--on-disk", "--dirs", "--csv"]]
    for form in forms:
        for n in ("3", "1000"):
            scanned = run(*form, root, n)
            loaded = run(*form, "--import", export, n)
            name = " ".join(form + ["N=" + n])
            check(f"{name}: the scan runs", scanned.status == 0, scanned)
            check.equal(f"{name}: the saved scan's report is the scan's", loaded.out, scanned.out)
            check.equal(f"{name}: nothing on standard error", loaded.err, b"")
            check(f"{name}: status 0", loaded.status == 0, loaded)

    # What --exclude leaves out, ncdu marks as excluded: the same report.
    excluded = os.path.join(base, "excluded.json")
    ncdu_export(root, excluded, "--exclude", "skipped")
    scanned = run("--exclude", "skipped", root, "1000")
    loaded = run("--import", excluded, "1000")
    check.equal("excluded: the same report", loaded.out, scanned.out)
    check("excluded: the folder is left out", b"never.bin" not in loaded.out, loaded.out)

    # Hard links count once in both, whichever name each met first.
    linked = os.path.join(base.encode(), b"linked")
    os.makedirs(os.path.join(linked, b"a"))
    os.makedirs(os.path.join(linked, b"b"))
    with open(os.path.join(linked, b"a", b"big.bin"), "wb") as f:
        f.write(b"y" * 300000)
    os.link(os.path.join(linked, b"a", b"big.bin"), os.path.join(linked, b"b", b"same.bin"))
    with open(os.path.join(linked, b"small.bin"), "wb") as f:
        f.write(b"z" * 1000)
    linked_export = os.path.join(base, "linked.json")
    ncdu_export(linked, linked_export)
    scanned = run(linked, "10")
    loaded = run("--import", linked_export, "10")
    status_line = lambda out: out.strip().split(b"\n")[-1]  # noqa: E731
    check.equal("hard links: the same totals", status_line(loaded.out), status_line(scanned.out))
    check("hard links: counted once", b"top 2 of 2 files" in loaded.out, loaded.out)

    # Broken exports: status 2, the file and the place named, nothing printed.
    with open(export, "rb") as f:
        whole = f.read()
    broken = {
        "cut short": whole[: len(whole) // 2],
        "not JSON": b"this is not an export\n",
        "another major version": b'[2,0,{},[{"name":"/x"}]]',
        "a size past 2^63": b'[1,2,{},\n[{"name":"/x"},\n{"name":"f","asize":9223372036854775808}]]',
        "a name holding /": b'[1,2,{},\n[{"name":"/x"},\n{"name":"a/b","asize":1}]]',
        "a wrong type": b'[1,2,{},\n[{"name":"/x"},\n{"name":"f","asize":"big"}]]',
    }
    for name, data in broken.items():
        path = os.path.join(base, "broken.json")
        with open(path, "wb") as f:
            f.write(data)
        r = run("--import", path, "5")
        check(f"{name}: status 2", r.status == 2, r)
        check.equal(f"{name}: nothing on standard output", r.out, b"")
        check(f"{name}: the file and the place named", b"broken.json: line " in r.err and b"column" in r.err, r.err)
    r = run("--import", os.path.join(base, "no-such.json"))
    check("a missing file: status 2", r.status == 2 and b"cannot read" in r.err and r.out == b"", r)
    r = run("--import")
    check("--import without a file: status 2", r.status == 2 and b"--import needs a FILE" in r.err, r)
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
