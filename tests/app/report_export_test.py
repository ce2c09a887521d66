#!/usr/bin/env python3
"""heapscout-report --json and --csv run as a real executable (under wine for
the .exe), their output read back with Python's json and csv modules: exact
sizes, UTC times, types, full paths and totals of a fixture tree whose names
hold quotes, commas, line breaks, control characters and bytes that are not
UTF-8 (natively; under wine what Windows names can hold)."""
import csv
import datetime
import io
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

exe = sys.argv[1]
runner = tslrun.Runner(timeout=120)
check = tslrun.Checks()
windows = exe.endswith(".exe")

# Relative paths as bytes; every size differs so the ranking has one order.
PORTABLE_NAMES = [
    b"plain.bin",
    b"comma,name.csv",
    b"it's & co; 100%.log",
    b"  two  spaces.txt",
    "\u00fcber \u65e5\u672c.TXT".encode(),
    "smile \U0001F600.png".encode(),
    b"sub, dir/inner,file",
    b"sub, dir/deeper/#hash=1.tar.GZ",
    b"README",
    b"x.abcdefghijklmnopqrstuvwxyz0123456789",
]
POSIX_NAMES = [
    b'say "hi".txt',
    b"new\nline.txt",
    b"carriage\rreturn",
    b"tab\tand\x01\x1f\x7f.ctl",
    b"back\\slash",
    b"bad \xff\xfe byte.bin",
    b"surrogate \xed\xa0\x80.dat",
    b"cut \xe6\x97 short",
    b'dir "quoted",\n/inside.bin',
    b"dir \xc3/\xe6\x97.x",
]
NAMES = PORTABLE_NAMES + ([] if windows else POSIX_NAMES)
BASE_TIME = 1700000000  # whole seconds, so both builds read the same time


def build_tree(root):
    """Writes NAMES under root (bytes) with sizes 100, 200, ... and times a
    few days apart; returns {relative path: (size, mtime)}."""
    files = {}
    for i, rel in enumerate(NAMES):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        size, mtime = 100 * (i + 1), BASE_TIME - 86400 * 3 * i - 7 * i
        with open(path, "wb") as f:
            f.truncate(size)
        os.utime(path, ns=(mtime * 10**9, mtime * 10**9))
        files[rel] = (size, mtime)
    return files


def ext_of(path):
    """The type text of a path, as the report gives it, from its file name."""
    dot = path.rfind(b".")
    if dot <= 0 or dot < path.rfind(b"/"):
        return b"(none)"
    return bytes(c + 32 if 65 <= c <= 90 else c for c in path[dot + 1:dot + 32])


def iso(seconds):
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds)).isoformat() + "Z"


def human(size):
    number, units = float(size), ["B", "KiB", "MiB", "GiB", "TiB"]
    while size >= 1024 and number >= 1024 and len(units) > 1:
        number, units = number / 1024, units[1:]
    return b"%.1f %s" % (number, units[0].encode())


def run(*args):
    return runner.run(exe, args, raw=True)


def parse_csv(out):
    """The CSV rows, the bytes of each field kept (surrogateescape), after
    checking that every record ends in CRLF."""
    text = out.decode("utf-8", "surrogateescape")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    check("csv ends in CRLF", text.endswith("\r\n") and "\r\r" not in text, out[-40:])
    return rows


def as_bytes(field):
    return field.encode("utf-8", "surrogateescape")


base = tslrun.TempDir("heapscout-export-").path
try:
    root = os.path.join(base.encode(), b"tree")
    files = build_tree(root)
    root_text = root.decode("utf-8", "surrogateescape")
    ranked = sorted(files.items(), key=lambda item: -item[1][0])
    total_bytes = sum(size for size, _ in files.values())

    for n in (3, len(files), 1000):
        want = [(root + b"/" + rel, size, mtime) for rel, (size, mtime) in ranked[:n]]

        r = run("--json", root_text, str(n))
        check(f"json N={n} runs", r.status == 0 and r.err == b"", r)
        try:
            doc = json.loads(r.out)  # bytes: fails unless the output is UTF-8
        except ValueError as error:
            check(f"json N={n} parses", False, (error, r.out))
            continue
        check.equal(f"json N={n} head", (doc["dir"], doc["n"]), (root.decode("utf-8", "replace"), n))
        check.equal(f"json N={n} totals", (doc["total_files"], doc["total_bytes"]), (len(files), total_bytes))
        check.equal(f"json N={n} files",
                    [(f["size"], f["mtime"], f["type"], f["path"]) for f in doc["files"]],
                    [(size, iso(mtime), ext_of(path).decode("utf-8", "replace"), path.decode("utf-8", "replace"))
                     for path, size, mtime in want])
        check(f"json N={n} one line per file", r.out.count(b"\n") == len(want) + 4 - (0 if want else 1), r.out)

        r = run("--csv", root_text, str(n))
        check(f"csv N={n} runs", r.status == 0 and r.err == b"", r)
        rows = parse_csv(r.out)
        check.equal(f"csv N={n} header", rows[:1], [["kind", "size", "files", "mtime", "type", "path", "on_disk"]])
        check.equal(f"csv N={n} files", [(row[0], int(row[1]), row[2], row[3], as_bytes(row[4]), as_bytes(row[5]))
                                         for row in rows[1:-1]],
                    [("file", size, "", iso(mtime), ext_of(path), path) for path, size, mtime in want])
        check.equal(f"csv N={n} totals", rows[-1][:6], ["total", str(total_bytes), str(len(files)), "", "", root_text])

    # The forms do not mix, and the options may stand anywhere before DIR.
    r = run("--csv", "--json", root_text)
    check("--csv --json refused", r.status == 2 and r.out == b"" and b"usage: heapscout-report" in r.err, r)
    r = run("--json", "--time", "--json", root_text, "1")
    check("--time with --json", r.status == 0 and json.loads(r.out)["n"] == 1 and r.err.startswith(b"scan time: "),
          r)
    r = run("--csv", "--sequential", root_text, "1000")
    check("--sequential gives the same CSV", r.status == 0 and r.out == run("--csv", root_text, "1000").out, r)

    # An empty directory: no files, zero totals, still valid.
    empty = os.path.join(root_text, "..", "empty")
    os.makedirs(empty, exist_ok=True)
    r = run("--json", empty)
    check("json of nothing", r.status == 0 and json.loads(r.out)["files"] == []
          and json.loads(r.out)["total_files"] == 0, r)
    r = run("--csv", empty)
    check("csv of nothing", r.status == 0 and parse_csv(r.out)[1:] == [["total", "0", "0", "", "", empty, "0"]], r)
    # One that cannot be read is an error in every form, with nothing on
    # standard output that a reader could take for an empty tree.
    for form in ("--json", "--csv"):
        r = run(form, os.path.join(root_text, "missing"))
        check("%s of a missing directory" % form, r.status == 2 and r.out == b"" and
              r.err.startswith(b"heapscout-report: cannot read "), r)

    # The text report is still the window's, line ends included.
    r = runner.run(exe, [root_text, "1"])
    top_path = root + b"/" + ranked[0][0]
    check("text report unchanged", r.status == 0 and r.out.startswith(b"SCAN " + root + b" N=1\n")
          and r.out.endswith(b" " + top_path + b"\ntop 1 of %d files; tree total %s\n" % (len(files), human(total_bytes)))
          and r.out.count(b"\n") == 3 + top_path.count(b"\n"), r)
finally:
    tslrun.remove_tree(base)

sys.exit(check.finish())
